#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs every test program.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
build="${BUILD_DIR:-$root/build}"
# A short fuzzing run of the formula evaluator; the long runs are made by hand.
bash "$root/scripts/fuzz.sh" 20
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"

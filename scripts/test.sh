#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs every test program.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
build="${BUILD_DIR:-$root/build}"
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"
bash "$root/scripts/fuzz.sh" 20

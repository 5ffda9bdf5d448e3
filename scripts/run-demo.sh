#!/usr/bin/env bash
# Installs the dependencies, builds the program and runs it against the demo service.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
build="${BUILD_DIR:-$root/build}"
exec "$build/app/velkorin"

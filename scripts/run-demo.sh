#!/usr/bin/env bash
# Installs the dependencies, builds the program and runs it against the demo service.
# The demo service listens on a free loopback port for as long as the program runs; it is
# stopped when the program exits, also on Ctrl+C.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
build="${BUILD_DIR:-$root/build}"

# shellcheck source=demo-service.sh
. "$root/scripts/demo-service.sh"
trap stop_demo_service EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
start_demo_service run-demo
echo "run-demo: demo service at $base"

# The public half of the demo key that signs the demo service's sample update.
export VELKORIN_UPDATE_KEY="Lk9jCEr0EShVMfwex+GXP0Iy4AbuiX3+0Nt7IywxfWs="
program="$build/app/velkorin"
run_dir=""
if [ "${VELKORIN_DEMO_UPDATE:-}" = 1 ]; then
  # Installing the demo update replaces the running program: run a copy, never the build's.
  run_dir="$(mktemp -d)"
  cp "$program" "$run_dir/velkorin"
  program="$run_dir/velkorin"
  echo "run-demo: the demo service offers an update; running a copy in $run_dir"
fi

VELKORIN_SERVICE_URL="$base" "$program" "$@"

if [ -n "$run_dir" ]; then
  for _ in $(seq 50); do
    if [ -f "$run_dir/demo-update.txt" ]; then
      echo "run-demo: $(cat "$run_dir/demo-update.txt")"
      break
    fi
    sleep 0.2
  done
fi

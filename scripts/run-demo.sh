#!/usr/bin/env bash
# Installs the dependencies, builds the program and runs it against the demo service.
# The demo service listens on a free loopback port for as long as the program runs; it is
# stopped when the program exits, also on Ctrl+C.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
build="${BUILD_DIR:-$root/build}"

address_file="$(mktemp)"
demo_pid=""
stop_demo() {
  if [ -n "$demo_pid" ]; then
    kill "$demo_pid" 2>/dev/null || true
    wait "$demo_pid" 2>/dev/null || true
  fi
  rm -f "$address_file"
}
trap stop_demo EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

"$build/demo/velkorin-demo" --port 0 >"$address_file" &
demo_pid=$!

# The service prints its base address as one line once it is listening.
base=""
for _ in $(seq 100); do
  base="$(grep -m 1 -E '^http://127\.0\.0\.1:[0-9]+$' "$address_file" || true)"
  [ -n "$base" ] && break
  if ! kill -0 "$demo_pid" 2>/dev/null; then
    echo "run-demo: the demo service did not start" >&2
    exit 1
  fi
  sleep 0.1
done
if [ -z "$base" ]; then
  echo "run-demo: the demo service printed no address" >&2
  exit 1
fi
echo "run-demo: demo service at $base"

VELKORIN_SERVICE_URL="$base" "$build/app/velkorin" "$@"

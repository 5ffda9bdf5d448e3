#!/usr/bin/env bash
# Takes docs/main-window.png: the main window after start-up against the demo service,
# drawn offscreen. Build first (scripts/build.sh).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
address_file="$(mktemp)"
mkdir -p "$root/docs"
work="$(mktemp -d)"
"$build/demo/velkorin-demo" --port 0 >"$address_file" &
demo_pid=$!
trap 'kill "$demo_pid" 2>/dev/null || true; wait "$demo_pid" 2>/dev/null || true; rm -rf "$address_file" "$work"' EXIT
base=""
for _ in $(seq 100); do
  base="$(grep -m 1 -E '^http://127\.0\.0\.1:[0-9]+$' "$address_file" || true)"
  [ -n "$base" ] && break
  sleep 0.1
done
[ -n "$base" ] || { echo "main-window-shot: the demo service printed no address" >&2; exit 1; }
QT_QPA_PLATFORM=offscreen VELKORIN_SERVICE_URL="$base" \
  XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work" \
  "$build/tests/app/main_window_shot" "$root/docs/main-window.png"

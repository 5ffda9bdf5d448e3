#!/usr/bin/env bash
# Takes the pictures of the menus, the About box and the settings pages in docs/ on an X
# server (Xvfb on the display given by SHOT_DISPLAY, default :13) against the demo service,
# with a throw-away settings folder. Build first (scripts/build.sh).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
display="${SHOT_DISPLAY:-:13}"
work="$(mktemp -d)"
address_file="$work/address"
mkdir -p "$root/docs"
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
"$build/demo/velkorin-demo" --port 0 >"$address_file" 2>/dev/null &
demo_pid=$!
trap 'kill "$demo_pid" "$xvfb_pid" 2>/dev/null || true; wait "$demo_pid" "$xvfb_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
base=""
for _ in $(seq 100); do
  base="$(grep -m 1 -E '^http://127\.0\.0\.1:[0-9]+$' "$address_file" || true)"
  [ -n "$base" ] && break
  sleep 0.1
done
[ -n "$base" ] || { echo "menus-shot: the demo service printed no address" >&2; exit 1; }
DISPLAY="$display" QT_QPA_PLATFORM=xcb VELKORIN_SERVICE_URL="$base" QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox \
  XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work" \
  "$build/tests/app/menus_shot" "$root/docs"

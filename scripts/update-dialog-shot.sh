#!/usr/bin/env bash
# Takes docs/update-dialog-mode0.png and docs/update-dialog-mode1.png: the update dialog
# against the demo service announcing its signed sample update, on the X display in
# $DISPLAY (an Xvfb server will do). Mode 1 runs without the update key, so its download is
# refused. Build first (scripts/build.sh); needs xdotool and ImageMagick's import.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
: "${DISPLAY:?set DISPLAY to the X server to draw on}"
work="$(mktemp -d)"
# shellcheck source=demo-service.sh
. "$root/scripts/demo-service.sh"
trap 'stop_demo_service; rm -rf "$work"' EXIT
start_demo_service update-dialog-shot VELKORIN_DEMO_UPDATE=1
mkdir -p "$root/docs"
for mode in 0 1; do
  out="$work/shot-$mode.txt"
  env -u VELKORIN_UPDATE_KEY QT_QPA_PLATFORM=xcb VELKORIN_SERVICE_URL="$base" \
    XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" \
    "$build/tests/app/update_dialog_shot" "$mode" 4 >"$out" &
  shot_pid=$!
  for _ in $(seq 100); do
    grep -q ready "$out" && break
    sleep 0.1
  done
  sleep 0.5
  window="$(xdotool search --onlyvisible --name '在线升级' | head -n 1)"
  import -window "$window" "$root/docs/update-dialog-mode$mode.png"
  wait "$shot_pid"
done

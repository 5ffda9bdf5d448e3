#!/usr/bin/env bash
# Takes docs/gobang-won.png on the X server in DISPLAY (e.g. Xvfb): a won game, with the
# winning five shown (left) and blanked by the first blink step (right). Build first.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
: "${DISPLAY:?set DISPLAY to a running X server}"
work="$(mktemp -d)"
shot_pid=""
trap '[ -n "$shot_pid" ] && kill "$shot_pid" 2>/dev/null; rm -rf "$work"' EXIT
for phase in shown blank; do
  QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work" "$build/tests/game/gobang_shot" "$phase" >"$work/$phase.geometry" &
  shot_pid=$!
  geometry=""
  for _ in $(seq 100); do
    geometry="$(head -n 1 "$work/$phase.geometry" 2>/dev/null || true)"
    [ -n "$geometry" ] && break
    sleep 0.1
  done
  [ -n "$geometry" ] || { echo "gobang-shot: the window did not appear" >&2; exit 1; }
  import -window root -crop "$geometry" +repage "$work/$phase.png"
  kill "$shot_pid"
  wait "$shot_pid" 2>/dev/null || true
  shot_pid=""
done
mkdir -p "$root/docs"
convert "$work/shown.png" "$work/blank.png" -background white -splice 16x0 +append -chop 16x0 "$root/docs/gobang-won.png"

#!/usr/bin/env bash
# Takes docs/main-window.png: the main window after start-up against the demo service, on
# an X server of its own (Xvfb on SHOT_DISPLAY, default :19). Build first (scripts/build.sh).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
work="$(mktemp -d)"
# shellcheck source=demo-service.sh
. "$root/scripts/demo-service.sh"
trap 'stop_demo_service; rm -rf "$work"' EXIT
mkdir -p "$root/docs"
start_xvfb "${SHOT_DISPLAY:-:19}"
start_demo_service main-window-shot
DISPLAY="${SHOT_DISPLAY:-:19}" QT_QPA_PLATFORM=xcb VELKORIN_SERVICE_URL="$base" \
  XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work" \
  "$build/tests/app/main_window_shot" "$root/docs/main-window.png"

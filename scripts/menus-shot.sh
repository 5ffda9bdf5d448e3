#!/usr/bin/env bash
# Takes the pictures of the menus, the About box and the settings pages in docs/ on an X
# server (Xvfb on the display given by SHOT_DISPLAY, default :13) against the demo service,
# with a throw-away settings folder. Build first (scripts/build.sh).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
display="${SHOT_DISPLAY:-:13}"
work="$(mktemp -d)"
# shellcheck source=demo-service.sh
. "$root/scripts/demo-service.sh"
trap 'stop_demo_service; rm -rf "$work"' EXIT
mkdir -p "$root/docs"
start_xvfb "$display"
start_demo_service menus-shot
DISPLAY="$display" QT_QPA_PLATFORM=xcb VELKORIN_SERVICE_URL="$base" QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox \
  XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work" \
  "$build/tests/app/menus_shot" "$root/docs"

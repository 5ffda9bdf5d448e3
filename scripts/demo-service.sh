# Sourced by the scripts that need the demo service (and, for pictures, an X server).
# start_demo_service NAME [ENV=VALUE ...]: starts the demo service on a free loopback port
# and sets base to its address and demo_pid; stop_demo_service stops it. NAME prefixes the
# error messages. start_xvfb DISPLAY starts Xvfb there and sets xvfb_pid.

demo_pid=""
xvfb_pid=""
demo_address_file=""

start_demo_service() {
  local name="$1"
  shift
  demo_address_file="$(mktemp)"
  env "$@" "$build/demo/velkorin-demo" --port 0 >"$demo_address_file" &
  demo_pid=$!
  # The service prints its base address as one line once it is listening.
  base=""
  for _ in $(seq 100); do
    base="$(grep -m 1 -E '^http://127\.0\.0\.1:[0-9]+$' "$demo_address_file" || true)"
    [ -n "$base" ] && return 0
    if ! kill -0 "$demo_pid" 2>/dev/null; then
      echo "$name: the demo service did not start" >&2
      return 1
    fi
    sleep 0.1
  done
  echo "$name: the demo service printed no address" >&2
  return 1
}

stop_demo_service() {
  if [ -n "$demo_pid" ]; then
    kill "$demo_pid" 2>/dev/null || true
    wait "$demo_pid" 2>/dev/null || true
    demo_pid=""
  fi
  [ -z "$demo_address_file" ] || rm -f "$demo_address_file"
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
  fi
}

start_xvfb() {
  local display="$1"
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -S "/tmp/.X11-unix/X${display#:}" ] && return 0
    sleep 0.1
  done
  echo "Xvfb did not start on $display" >&2
  return 1
}

#!/usr/bin/env bash
# Builds the program and starts it in a window with a border ("/windowmode") instead of full
# screen. Without a device address among the arguments it also starts the device simulator on
# loopback (port 8080, TARVO_SIM_PORT overrides it) and points the program at it, stopping the
# simulator when the program ends; a bare argument such as 192.168.1.20 talks to that device
# instead. Other arguments pass on, e.g. "/width:800 /height:480".
# The build folder is build/run (TARVO_BUILD_DIR overrides it); the display is the one in
# $DISPLAY, or SDL_VIDEODRIVER names another video driver.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TARVO_BUILD_DIR:-$root/build/run}"
bash "$root/scripts/install-deps.sh" >/dev/null
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTARVO_TESTS=OFF -DTARVO_BENCH=OFF >/dev/null
fi
ninja -C "$build" -j"${TARVO_JOBS:-$(nproc)}" tarvo-gui tarvo-devsim

device=""
for arg in "$@"; do
  case "$arg" in
    /*) ;;
    *) device="$arg" ;;
  esac
done
if [ -z "$device" ]; then
  port="${TARVO_SIM_PORT:-8080}"
  "$build/tools/tarvo-devsim" --port "$port" >"$build/devsim.log" 2>&1 &
  sim=$!
  trap 'kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null || true' EXIT
  echo "run: device simulator on 127.0.0.1:$port (log: $build/devsim.log)"
  set -- "$@" "127.0.0.1:$port"
fi
status=0
"$build/gui/program/tarvo-gui" /windowmode "$@" || status=$?
exit "$status"

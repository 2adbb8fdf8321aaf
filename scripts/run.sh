#!/usr/bin/env bash
# Builds the program and starts it in a window with a border ("/windowmode") instead of full
# screen. Further arguments are passed on, e.g. a device address or "/width:800 /height:480";
# "--simulator" first starts the device simulator on loopback and points the program at it.
# The build folder is build/run (TARVO_BUILD_DIR overrides it); the display is the one in
# $DISPLAY, or SDL_VIDEODRIVER names another video driver.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TARVO_BUILD_DIR:-$root/build/run}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTARVO_TESTS=OFF -DTARVO_BENCH=OFF >/dev/null
fi
if [ "${1:-}" != "--simulator" ]; then
  ninja -C "$build" -j"${TARVO_JOBS:-3}" tarvo-gui
  exec "$build/gui/program/tarvo-gui" /windowmode "$@"
fi
# "--simulator": the device simulator on a free loopback port plays the device, and ends with
# the program.
shift
ninja -C "$build" -j"${TARVO_JOBS:-3}" tarvo-gui tarvo-devsim
log="$(mktemp "${TMPDIR:-/tmp}/tarvo-devsim-XXXXXX.log")"
"$build/tools/tarvo-devsim" --port 0 >"$log" 2>&1 &
sim=$!
gui=""
trap 'kill $gui "$sim" 2>/dev/null; rm -f "$log"' EXIT
trap 'exit 1' INT TERM
for _ in $(seq 100); do grep -q "Listening on" "$log" && break; sleep 0.1; done
port="$(sed -n 's/.*Listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$log" | head -1)"
"$build/gui/program/tarvo-gui" /windowmode "$@" "127.0.0.1:$port" &
gui=$!
wait "$gui"

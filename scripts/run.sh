#!/usr/bin/env bash
# Builds the program and starts it in a window with a border ("/windowmode") instead of full
# screen. Without a device address among the arguments it also starts the device simulator on
# a free loopback port and points the program at it; the simulator ends with the program. A
# bare argument such as 192.168.1.20 talks to that device instead. Other arguments pass on,
# e.g. "/width:800 /height:480".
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

device=""
for arg in "$@"; do
  case "$arg" in
    /*) ;;
    *) device="$arg" ;;
  esac
done
if [ -n "$device" ]; then
  ninja -C "$build" -j"${TARVO_JOBS:-$(nproc)}" tarvo-gui
  exec "$build/gui/program/tarvo-gui" /windowmode "$@"
fi

ninja -C "$build" -j"${TARVO_JOBS:-$(nproc)}" tarvo-gui tarvo-devsim
log="$(mktemp "${TMPDIR:-/tmp}/tarvo-devsim-XXXXXX.log")"
"$build/tools/tarvo-devsim" --port 0 >"$log" 2>&1 &
sim=$!
gui=""
trap 'kill $gui "$sim" 2>/dev/null; rm -f "$log"' EXIT
trap 'exit 1' INT TERM
for _ in $(seq 100); do grep -q "Listening on" "$log" && break; sleep 0.1; done
port="$(sed -n 's/.*Listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$log" | head -1)"
if [ -z "$port" ]; then
  echo "run: the device simulator did not start:" >&2
  cat "$log" >&2
  exit 1
fi
echo "run: device simulator on 127.0.0.1:$port"
"$build/gui/program/tarvo-gui" /windowmode "$@" "127.0.0.1:$port" &
gui=$!
wait "$gui"

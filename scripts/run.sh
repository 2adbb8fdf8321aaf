#!/usr/bin/env bash
# Builds the program and starts it in a window with a border ("/windowmode") instead of full
# screen. Further arguments are passed on, e.g. a device address or "/width:800 /height:480".
# The build folder is build/run (TARVO_BUILD_DIR overrides it); the display is the one in
# $DISPLAY, or SDL_VIDEODRIVER names another video driver.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TARVO_BUILD_DIR:-$root/build/run}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTARVO_TESTS=OFF -DTARVO_BENCH=OFF >/dev/null
fi
ninja -C "$build" -j"${TARVO_JOBS:-3}" tarvo-gui
exec "$build/gui/program/tarvo-gui" /windowmode "$@"

#!/usr/bin/env bash
# Makes the README's pictures from the real program: under a private Xvfb display, against the
# device simulator on loopback, in a 480 x 800 window, an operator logs in with the on-screen
# keyboard, opens a tags page (docs/screenshots/tags.png) and a tag's edit display with a value
# typed on the on-screen keyboard (docs/screenshots/tagedit.png), then adds a device to the
# device list with its address typed on the number pad (docs/screenshots/deviceedit.png; the
# panel lets its operator edit the list). Where to press comes from the
# twin (scripts/e2e-twin.sh). Builds into build/run (TARVO_BUILD_DIR overrides it). Look at the
# pictures before committing them.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TARVO_BUILD_DIR:-$root/build/run}"
out="$root/docs/screenshots"
work="$(mktemp -d "${TMPDIR:-/tmp}/tarvo-screenshots-XXXXXX")"
pids=()
source "$root/scripts/e2e-env.sh"
source "$root/scripts/e2e-twin.sh"
twin_fail() { echo "readme-screenshots: $*" >&2; exit 1; }
trap e2e_cleanup EXIT

e2e_build

e2e_start_display
e2e_start_simulator 0 "$work/sim.log" --event-period 0

"$build/gui/program/tarvo-gui" /windowmode /width:480 /height:800 /logtoconsole:1 /deviceediting:1 "127.0.0.1:$port" \
  >"$work/gui.log" 2>&1 &
gui=$!
pids+=($gui)
for _ in $(seq 300); do grep -q "First page painted" "$work/gui.log" && break; sleep 0.1; done
twin_start "$gui" 480 800 /deviceediting:1
settle

step click login
settle
step osk operator
step click login.password
step osk op-1234
step click login.execute
settle
step click "view.item=Meter run 1"
settle
mkdir -p "$out"
shot "$out/tags.png"
step click "view.item=Low flow cut-off run 1"
settle
step osk 7.5
settle
shot "$out/tagedit.png"
step click button.devices
settle
step click button.edit
settle
step click button.add
settle
step osk 192.168.1.20
step click device.default
settle
shot "$out/deviceedit.png"
echo "wrote $out/tags.png, $out/tagedit.png and $out/deviceedit.png: look at them before committing"

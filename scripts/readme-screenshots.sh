#!/usr/bin/env bash
# Makes the README's pictures from the real program: under a private Xvfb display, against the
# device simulator on loopback, in a 480 x 800 window, an operator logs in with the on-screen
# keyboard, opens a tags page (docs/screenshots/tags.png) and a tag's edit display with a value
# typed on the on-screen keyboard (docs/screenshots/tagedit.png), then the hourly archive
# (docs/screenshots/archives.png) and one of its records (docs/screenshots/archive.png), then the
# alarm list from the alarm button (docs/screenshots/alarms.png), then the newest daily report in
# the report display's page preview (docs/screenshots/reportpreview.png) and the station's event
# log (docs/screenshots/logs.png), then goes to the device list
# (docs/screenshots/devices.png: two more simulated devices answering "/deviceinfo" on port 80
# of their own loopback addresses, which needs root, and one address where nothing answers),
# then adds a device to the list with its address typed on the number pad
# (docs/screenshots/deviceedit.png; the panel lets its operator edit the list). Where to press
# comes from the twin (scripts/e2e-twin.sh). Builds into build/run (TARVO_BUILD_DIR overrides it). Look at the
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

# The configured device list, in the program's registry: 127.0.0.2, .3 and .4 (each address as
# the list keeps it, the first byte lowest).
mkdir -p "$TARVO_REGISTRY_DIR"
printf 'REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Velmor\\GUI]\n"BrowseCount"=dword:00000003\n"BrowseIP_0"=dword:0200007f\n"BrowseIP_1"=dword:0300007f\n"BrowseIP_2"=dword:0400007f\n\n' \
  >"$TARVO_REGISTRY_DIR/HKEY_LOCAL_MACHINE.reg"
"$build/tools/tarvo-devsim" --address 127.0.0.2 --port 80 --name "FC-6 North Station" --type Tarvo-F500 \
  --event-period 0 --no-control >"$work/sim2.log" 2>&1 &
pids+=($!)
"$build/tools/tarvo-devsim" --address 127.0.0.3 --port 80 --name "Control room" --type Tarvo-Q200 \
  --event-period 0 --no-control >"$work/sim3.log" 2>&1 &
pids+=($!)

"$build/gui/program/tarvo-gui" /windowmode /width:480 /height:800 /logtoconsole:1 /deviceediting:1 "127.0.0.1:$port" \
  >"$work/gui.log" 2>&1 &
gui=$!
pids+=($gui)
for _ in $(seq 300); do grep -q "First page painted" "$work/gui.log" && break; sleep 0.1; done
# The twin keeps a registry of its own: it is told the list.
export TARVO_TWIN_DEVICES=127.0.0.2,127.0.0.3,127.0.0.4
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
# The hourly archive and one of its records, from the station's folder: Escape leaves the edit
# without writing, home is the start page, the "Process" folder, and up from it the station's.
step key 27
settle
step click home
settle
step click up
settle
step click "view.item=Archives"
settle
step click "view.item=Hourly values"
settle
shot "$out/archives.png"
step click view.item
settle
shot "$out/archive.png"
step click alarmbutton
settle
shot "$out/alarms.png"
# The newest daily report, from the station's folder.
step click home
settle
step click up
settle
step click "view.item=Reports"
settle
step click "view.item=Daily reports"
settle
step item 0
settle
shot "$out/reportpreview.png"
# The station's event log.
step click home
settle
step click up
settle
step click "view.item=Events"
settle
shot "$out/logs.png"
step click button.devices
# Each listed device is asked in turn, one request at a time.
settle 15
shot "$out/devices.png"
step click button.edit
settle
step click button.add
settle
step osk 192.168.1.20
step click device.default
settle
shot "$out/deviceedit.png"
echo "wrote the pictures in $out (tags, tagedit, archives, archive, alarms, reportpreview, logs, devices, deviceedit): look at them before committing"

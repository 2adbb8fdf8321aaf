#!/usr/bin/env bash
# A panel set up by its operator, called by scripts/e2e-tests.sh: the program starts with no
# device configured and shows the device list; the operator edits the list, adds the address of
# a device on the number pad of the device edit display (a wrong address first, which is
# refused), backs out of the form of the added device with Escape, chooses the device in the
# list, and the first page of the device appears. The list is read back from the registry file
# after the change.
# Devices in the list are reached on port 80, so the simulator listens on port 80 of an address
# of its own in 127.0.0.0/8 (root, or a lowered ip_unprivileged_port_start, is needed for that).
# Where to press comes from the twin (scripts/e2e-twin.sh, tests/e2e/Twin.cpp), which starts
# without a device as well and is taken to the same simulator by the same steps.
# Needs DISPLAY (an X server the caller started), E2E_BUILD (the build folder, with tarvo-gui,
# tarvo-devsim and tarvo-e2e-twin built) and E2E_WORK (a scratch folder). Prints one line per
# step done and ends with 0 when all passed.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$E2E_BUILD"
work="$E2E_WORK/devices"
mkdir -p "$work"
width=480
height=800
# Editing the list is the operator's right on this panel.
settings=(/deviceediting:1)
log="$work/gui.log"
gui_pid=""
sim_pid=""
# A panel of its own: no device list, no default device, nothing left by the other checks.
export TARVO_REGISTRY_DIR="$work/registry"
source "$root/scripts/e2e-twin.sh"

session_name=devices
source "$root/scripts/e2e-session.sh"
trap finish EXIT

# The simulator on port 80 of a loopback address no other run is likely to hold.
address=""
for _ in 1 2 3 4 5; do
  candidate="127.$((RANDOM % 200 + 20)).$((RANDOM % 250 + 1)).$((RANDOM % 250 + 1))"
  "$build/tools/tarvo-devsim" --address "$candidate" --port 80 --event-period 0 >"$work/sim.log" 2>&1 &
  sim_pid=$!
  for _ in $(seq 50); do grep -q "Listening on" "$work/sim.log" && break; kill -0 "$sim_pid" 2>/dev/null || break; sleep 0.1; done
  if grep -q "Listening on $candidate:80" "$work/sim.log"; then address="$candidate"; extra_pids+=("$sim_pid"); break; fi
  kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null; sim_pid=""
done
[ -n "$address" ] || fail "no simulator on port 80 of a loopback address: $(head -c 300 "$work/sim.log")"
sim="http://$address"
# A typing slip in the last part: a number above 255.
wrong="${address%.*}.$((${address##*.} + 256))"

"$build/gui/program/tarvo-gui" /windowmode "/width:$width" "/height:$height" /logtoconsole:1 "${settings[@]}" \
  >"$log" 2>&1 &
gui_pid=$!
wait_for_log 20 "GUI Started" || fail "the program did not start"
twin_start "$gui_pid" "$width" "$height" "${settings[@]}" /lastip:
settle

# No device configured: the device list says so.
step at "view.empty=No Devices Configured"
done_ "started without a device on the device list"

# Edit the list, add a device: a wrong address is refused and the form stays with it.
step click button.edit
settle
step click button.add
settle
step osk "$wrong"
step click device.accept
settle
step at "notification.title=$wrong"
step key 13
settle
done_ "the address $wrong was refused"

# The second try: cleared on the pad, typed again, accepted; the list is saved at once.
step click clear
step osk "$address"
step click device.accept
settle
IFS=. read -r a b c d <<<"$address"
stored="$(printf '%02x%02x%02x%02x' "$d" "$c" "$b" "$a")"
grep -q '"BrowseCount"=dword:00000001' "$TARVO_REGISTRY_DIR/HKEY_LOCAL_MACHINE.reg" 2>/dev/null &&
  grep -qi "\"BrowseIP_0\"=dword:$stored" "$TARVO_REGISTRY_DIR/HKEY_LOCAL_MACHINE.reg" ||
  fail "the registry does not hold $address as the one device: $(grep Browse "$TARVO_REGISTRY_DIR"/*.reg 2>/dev/null | tr '\n' ' ')"
done_ "added $address on the number pad; the list was saved"

# The added device answers its device information; its form, opened from the list, is left
# with Escape without a change.
step wait 3
sleep 3
settle
step click "view.item"
settle
step at "device.address"
step key 27
settle
grep -q '"BrowseCount"=dword:00000001' "$TARVO_REGISTRY_DIR/HKEY_LOCAL_MACHINE.reg" || fail "Escape changed the list"
grep -q '"LastIP"' "$TARVO_REGISTRY_DIR/HKEY_LOCAL_MACHINE.reg" && fail "Escape stored a default device"
done_ "backed out of the device's form with Escape; nothing changed"

# Back on the list to choose from, the device is chosen and its first page appears.
step click back
settle
step click "view.item"
wait_for_log 30 "First page painted" || fail "no page of the device was painted"
step wait 4
settle 20
curl -s "$sim/_sim/requests" | grep -q 'path="/navigation"' || fail "the simulator was not asked for its pages"
done_ "chose $address from the list; the first page of the device appeared"
exit 0

#!/usr/bin/env bash
# One operator's session with the real program, called by scripts/e2e-tests.sh: pointer clicks
# and key presses through xdotool on the program's window, on a panel configured for kiosk mode
# (it starts in kiosk mode). The operator logs in with the on-screen keyboard and Enter, opens a
# folder and a tags page and sees a value change (the page asks every second; on a busy machine
# the program, the screenshots and their comparison may take several seconds), writes a value
# through the tag edit display with the on-screen keys and sees it arrive at the simulator,
# backs out of a two-state question with Escape and sees nothing written, leaves kiosk mode with
# the PIN, turns it on with the gesture (a press in the top rows released in the bottom rows)
# and leaves it again with the right PIN typed into the field that a refused wrong PIN left
# empty, then visits the device list and finds the alarm button drawn again on the way back. The
# session goes on through the parts in scripts/e2e-operator.d/: alarms, the event log, archives
# and reports.
# Where to press comes from the twin (scripts/e2e-twin.sh, tests/e2e/Twin.cpp).
# Needs DISPLAY (an X server the caller started), E2E_BUILD (the build folder, with
# tarvo-gui and tarvo-e2e-twin built), E2E_PORT (a running simulator on loopback) and E2E_WORK
# (a scratch folder). Prints one line per step done and ends with 0 when all passed.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$E2E_BUILD"
work="$E2E_WORK"
port="$E2E_PORT"
width=480
height=800
pin=2468
# The panel's settings: the same for the program and its twin.
settings=(/kioskmode:1 "/kioskpin:$pin" /kiosktimeout:0)
sim="http://127.0.0.1:$port"
log="$work/operator.log"
gui_pid=""
source "$root/scripts/e2e-twin.sh"

session_name=operator
source "$root/scripts/e2e-session.sh"
trap finish EXIT

start_on_simulator

# Log in: the user name field has the focus, the password field takes it at a press; the
# password needs the layout key of the on-screen keyboard; Enter on the real keyboard sends.
step click login
settle
step osk operator
step click login.password
step osk op-1234
step key 13
settle
requests | grep 'path="/security" status="200"' | grep 'value="login"' | grep -q 'key="username" value="operator"' ||
  fail "no login request for operator was answered"
done_ "logged in as operator with the on-screen keyboard and Enter"

# A tags page whose values the simulator's clock moves. The page asks every second; the bound
# only ends a wait for a page that never changes.
open_meter_run_1
step at "view.item=Flow rate run 1>view.item.tag.value.text"
shot "$work/value1.png"
changed=""
started=$(date +%s%N)
while [ $(($(date +%s%N) - started)) -lt 15000000000 ]; do
  sleep 0.2
  shot "$work/value2.png"
  differing="$(compare -metric AE "$work/value1.png" "$work/value2.png" null: 2>&1)"
  [ "${differing%%.*}" -gt 0 ] 2>/dev/null && { changed=$((($(date +%s%N) - started) / 1000000)); break; }
done
[ -n "$changed" ] || fail "the value of 'Flow rate run 1' did not change within 15 s"
rect=()
done_ "opened a folder and a tags page; a value changed after $changed ms"

# Write a value through the tag edit display with the on-screen keys.
step click "view.item=Low flow cut-off run 1"
settle
step osk 7.5
step click tag.accept
settle
requests | grep 'path="/writetags"' | grep 'key="tag108" value="7.5"' | grep -q 'status="200"' ||
  fail "the value 7.5 of tag 108 did not arrive at the simulator"
done_ "wrote 7.5 through the tag edit display; the simulator received it"

# Backing out of a two-state question changes nothing: Escape on "Heater (On)" of run 2, whose
# "no" would switch the heater off, closes it without a write.
step click up
settle
step click "view.item=Meter run 2"
settle
step click "view.item=Heater>view.item.tag.check"
settle
step at notification.cancel
step key 27
settle
rect=()
requests | grep 'path="/writetags"' | grep -q 'key="tag206"' && fail "Escape on the question wrote the heater's state"
done_ "backed out of a two-state question with Escape; nothing was written"

# Kiosk mode: on since the start; the gesture asks for the PIN, which ends it.
step drag 20 20 20 -20
settle
step osk "$pin"
step click kiosk.accept
wait_for_log 5 "Kiosk-mode has been turned: Off." || fail "the PIN did not end kiosk mode"
done_ "left kiosk mode with the gesture and the PIN"
step wait 4
sleep 4
settle
step drag 20 20 20 -20
wait_for_log 5 "Kiosk-mode has been turned: On." || fail "the gesture did not turn kiosk mode on"
done_ "turned kiosk mode on with the gesture"
step wait 4
sleep 4
settle
step drag 20 20 20 -20
settle
# A wrong PIN first: refused after a delay with an error notification, which the operator closes.
# The refusal emptied the field: the right PIN is typed into it as it is.
step osk 1357
step click kiosk.accept
wait_for_log 5 "wrong PIN-code entered" || fail "the wrong PIN was not refused"
step wait 1.5
sleep 1.5
settle
# The box is shown now, but maybe only just (its delay ends on a tick, late on a busy machine):
# a press within the guard time of its showing does not answer it, as a tap of the operator's
# that was meant for what lay there before would not. Its showing is timed by the program, so
# the press waits the guard from here, with a tenth more for a busy machine.
sleep 0.6
step click notification.close
settle
step osk "$pin"
step click kiosk.accept
wait_for_log 5 "Kiosk-mode has been turned: Off." 2 || fail "the PIN did not end kiosk mode the second time"
done_ "left kiosk mode with the PIN again, after a wrong PIN was refused"

# Out of kiosk mode, up from the station's folder is the device list (up goes no further there),
# which hides the alarm button; back on the folder the button has its room again and is drawn
# on the window. The kiosk notice closes by itself first.
step wait 4
sleep 4
settle
for _ in 1 2 3; do
  step click up
  settle
done
step hidden alarmbutton
step click back
settle
step at alarmbutton
drawn "the alarm button"
rect=()
done_ "visited the device list and came back; the alarm button is drawn"

# The session goes on through the other displays, one part per file in scripts/e2e-operator.d/,
# in this order. Each part begins and ends on the station's folder, logged in, out of kiosk mode.
for part in alarms logs archives reports; do
  if [ -f "$root/scripts/e2e-operator.d/$part.sh" ]; then
    source "$root/scripts/e2e-operator.d/$part.sh"
  fi
done
exit 0

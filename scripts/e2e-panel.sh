#!/usr/bin/env bash
# The most common landscape panel, 800 x 480, worked by touch alone, called by
# scripts/e2e-tests.sh: the operator opens the login display, presses the user name field and
# types on the on-screen keyboard, presses the password field and types there, and sends the
# login with the keyboard's Enter key; then opens a tag's edit display, types a value on the
# number pad and leaves with its Cancel button, and nothing is written. Every press is refused
# by the twin when something covers the element at the point pressed, so a keyboard that hides
# a field or a button fails the check.
# Where to press comes from the twin (scripts/e2e-twin.sh, tests/e2e/Twin.cpp).
# Needs DISPLAY (an X server the caller started), E2E_BUILD (the build folder, with
# tarvo-gui and tarvo-e2e-twin built), E2E_PORT (a running simulator on loopback) and E2E_WORK
# (a scratch folder). Prints one line per step done and ends with 0 when all passed.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$E2E_BUILD"
work="$E2E_WORK/panel"
mkdir -p "$work"
port="$E2E_PORT"
width=800
height=480
settings=()
sim="http://127.0.0.1:$port"
log="$work/gui.log"
gui_pid=""
source "$root/scripts/e2e-twin.sh"

session_name=panel
source "$root/scripts/e2e-session.sh"
trap finish EXIT

# Only what this session asked for: the simulator keeps the requests of the checks before, and
# only its last 200 (a count taken now stops growing once the checks before filled them), so the
# session's requests are those after a marker request of its own.
marker="e2e-panel-$$-$RANDOM"
curl -s "$sim/deviceinfo?e2emarker=$marker" >/dev/null
session_requests() {
  requests | grep '<request ' | awk -v m="value=\"$marker\"" 'seen { print } index($0, m) { seen = 1 }'
}

start_on_simulator

step click login
settle
step click login.username
step osk operator
step click login.password
step osk op-1234
step click enter
settle
session_requests | grep 'path="/security" status="200"' | grep 'value="login"' |
  grep -q 'key="username" value="operator"' || fail "no login request for operator was answered"
done_ "logged in by touch alone: fields pressed, the on-screen keys, the keyboard's Enter"

open_meter_run_1
# Five rows a page on this panel: the cut-off is on the second.
step click page.next
settle
step click "view.item=Low flow cut-off run 1"
settle
step osk 7.5
step click cancel.text
settle
step hidden tag.value.new
session_requests | grep -q 'path="/writetags"' && fail "Cancel on the tag edit display wrote a value"
done_ "typed a value on the number pad of a tag and left with Cancel; nothing was written"
exit 0

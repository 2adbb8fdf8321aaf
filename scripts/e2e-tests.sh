#!/usr/bin/env bash
# End-to-end checks of the real program under a private Xvfb display against the device
# simulator on loopback; no display is needed on the machine. Builds tarvo-gui and tarvo-devsim
# into build/run (TARVO_BUILD_DIR overrides it) and checks, in order:
#   1. the program starts against the simulator and its window shows the start page
#      (compared with tests/e2e/reference/start-page.png within a tolerance);
#   2. "/list" from a second process prints its process id, "/kill" ends it with 0;
#   3. a simulator that vanishes gives the lost-connection state, and its return recovers;
#   4. SIGSEGV with nobody at the panel leaves one exception report and a crash box inside the
#      screen, and a new instance paints once the box has closed itself (the real 30 s);
#      likewise after the crash watcher was killed (with the box time-out shortened); "/kill"
#      ends a crashed instance for good;
#   5. an operator's session with pointer clicks and key presses (scripts/e2e-operator.sh):
#      login, a folder, a live tags page, a write through the tag edit display, a question
#      backed out of with Escape, kiosk mode, then the alarm list, an alarm acknowledged and
#      Ack All double-tapped (one order), the event log paged and an entry opened and paged newer
#      after new events came (the device listing them newest and oldest first), an archive
#      paged and a record opened, a report paged, shown full-screen and Print double-tapped
#      (one order), also with the program stopped for a second across both taps (one order)
#      (scripts/e2e-operator.d/);
#   6. a panel started without a device (scripts/e2e-devices.sh): the operator adds the
#      simulator's address on the number pad of the device edit display (after a refused wrong
#      one), backs out of its form with Escape, chooses it, and its first page appears;
#   7. an 800 x 480 landscape panel worked by touch alone (scripts/e2e-panel.sh): login with
#      presses on the fields, the on-screen keys and the keyboard's Enter key, then a tag's edit
#      display typed on and left with Cancel.
# TARVO_UPDATE_REFERENCES=1 writes the reference picture instead of comparing with it.
# Prints one line per check and ends with 0 when all passed.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TARVO_BUILD_DIR:-$root/build/run}"
reference="$root/tests/e2e/reference/start-page.png"
work="$(mktemp -d "${TMPDIR:-/tmp}/tarvo-e2e-XXXXXX")"
gui="$build/gui/program/tarvo-gui"
failures=0
passes=0
# How long a start of the program (to its first page) may take: a bound that is only waited out
# when the start fails, so it is generous for a busy machine.
start_allowance=60
# The bound of a whole session below: it only ends one that hangs, and a busy machine's steps are
# slow (an operator session took over 300 s beside a loaded test run).
session_bound=900
pids=()

cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
source "$root/scripts/e2e-env.sh"

check() { # name, then the command that must succeed
  local name="$1"; shift
  if "$@"; then echo "PASS $name"; passes=$((passes + 1)); else echo "FAIL $name"; failures=$((failures + 1)); fi
}

wait_for() { # seconds, file, pattern
  local deadline=$((SECONDS + $1))
  while [ $SECONDS -lt $deadline ]; do
    grep -q -- "$3" "$2" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

e2e_build || { echo "FAIL build"; exit 1; }
e2e_start_display
# Alarms that follow the live values and routine events would come at the simulator's own times,
# which the twin's held clock does not have: its alarm list and event log would differ.
e2e_start_simulator 0 "$work/sim.log" --event-period 0 --steady-alarms

"$gui" /windowmode /logtoconsole:1 /exceptionsdir:"$work/reports" 127.0.0.1:"$port" >"$work/gui.log" 2>&1 &
gui_pid=$!
pids+=($gui_pid)

# Where to find things on the real window: the twin (scripts/e2e-twin.sh).
source "$root/scripts/e2e-twin.sh"
twin_fail() { echo "     $*"; return 1; }

# 1. Start page.
start_page() {
  wait_for "$start_allowance" "$work/gui.log" "First page painted" || return 1
  sleep 1
  local window
  window="$(xdotool search --sync --onlyvisible --pid "$gui_pid" 2>/dev/null | head -1)"
  [ -n "$window" ] || return 1
  import -window "$window" "$work/start-page.png" || return 1
  if [ "${TARVO_UPDATE_REFERENCES:-0}" = 1 ]; then
    mkdir -p "$(dirname "$reference")" && cp "$work/start-page.png" "$reference"
    echo "     reference written: $reference"
    return 0
  fi
  # The bar clock and the blinking alarm button change from run to run: the twin says where
  # they are, and both pictures get them painted over. Antialiasing may still move a few
  # pixels: up to 2% may differ.
  local differing total masks="" name
  twin_start "$gui_pid" 480 800 || return 1
  for name in clock.text alarmbutton; do
    step at "$name" || { twin_stop; return 1; }
    masks+=" rectangle ${rect[0]},${rect[1]} $((rect[0] + rect[2] - 1)),$((rect[1] + rect[3] - 1))"
  done
  twin_stop
  rect=()
  convert "$reference" -fill black -draw "$masks" "$work/reference-masked.png" || return 1
  convert "$work/start-page.png" -fill black -draw "$masks" "$work/start-page-masked.png" || return 1
  differing="$(compare -metric AE -fuzz 8% "$work/reference-masked.png" "$work/start-page-masked.png" \
    "$work/difference.png" 2>&1 >/dev/null)"
  total="$(identify -format '%[fx:w*h]' "$reference")"
  if [ "${differing%%.*}" -gt $((total / 50)) ] 2>/dev/null || ! [[ "$differing" =~ ^[0-9.e+]+$ ]]; then
    cp "$work/start-page.png" "$root/build/e2e-start-page.actual.png" 2>/dev/null
    cp "$work/difference.png" "$root/build/e2e-start-page.difference.png" 2>/dev/null
    echo "     $differing of $total pixels differ (actual and difference in build/)"
    return 1
  fi
}
check "start page against the simulator" start_page

# 3. The simulator vanishes and returns.
lost_and_back() {
  kill "$sim_pid" && wait "$sim_pid" 2>/dev/null
  wait_for 30 "$work/gui.log" "Connection to 127.0.0.1:$port lost" || return 1
  e2e_start_simulator "$port" "$work/sim2.log" --event-period 0 --steady-alarms || return 1
  # The same signature returns to the page at once; another one makes the program read the
  # device again.
  local deadline=$((SECONDS + 30))
  while [ $SECONDS -lt $deadline ]; do
    grep -q "Connection to 127.0.0.1:$port restored" "$work/gui.log" && return 0
    grep -q "GET /navigation" "$work/sim2.log" && return 0
    sleep 0.1
  done
  return 1
}
check "lost connection and recovery" lost_and_back

# The process ids "/list" prints (in hexadecimal), in decimal.
list_pids() {
  "$gui" /list 2>/dev/null | grep -Eo '0x[0-9A-Fa-f]+' | while read -r hex; do printf '%d\n' "$hex"; done
}

# 2. /list and /kill from a second process.
list_and_kill() {
  list_pids >"$work/list.txt" || return 1
  grep -qx "$gui_pid" "$work/list.txt" || return 1
  "$gui" /kill >/dev/null 2>&1 || return 1
  local status
  wait "$gui_pid"
  status=$?
  [ "$status" -eq 0 ]
}
check "/list and /kill" list_and_kill

# 4. Crashes with nobody at the panel: the box closes itself and a new instance paints.
# Starts an instance that restarts after a crash (further "NAME=value" arguments go to its
# environment) and waits for its first page; sets first.
start_restarting() { # log, reports folder, environment...
  local log="$1" reports="$2"
  shift 2
  env "$@" "$gui" /windowmode /logtoconsole:1 /autorestart:1 /exceptionsdir:"$reports" 127.0.0.1:"$port" >"$log" 2>&1 &
  first=$!
  pids+=($first)
  wait_for "$start_allowance" "$log" "First page painted" || { echo "     no first page"; return 1; }
}

# After the crash of the instance: another instance paints its first page (its output joins the
# same log) within the seconds given, then is ended the normal way; one report is left.
restarted_in_time() { # seconds, log, reports folder, crashed process id
  local deadline=$((SECONDS + $1)) restarted=""
  while [ $SECONDS -lt $deadline ]; do
    if [ "$(grep -c "First page painted" "$2")" -ge 2 ]; then
      restarted="$(list_pids | grep -vx "$4" | head -1)"
      [ -n "$restarted" ] && break
    fi
    sleep 0.2
  done
  if [ -z "$restarted" ]; then
    echo "     no restarted program painted within $1 s; the end of its log:"
    grep -v '^\s*<\|^/' "$2" | tail -n 5 | sed 's/^/       /'
    return 1
  fi
  pids+=($restarted)
  local reports
  reports="$(find "$3" -type f 2>/dev/null | wc -l)"
  # Ended the normal way once it stands: a signal during its start would count as a crash and
  # start it once more.
  sleep 1
  "$gui" /kill >/dev/null 2>&1 || { echo "     /kill failed"; return 1; }
  deadline=$((SECONDS + 15))
  while [ $SECONDS -lt $deadline ] && kill -0 "$restarted" 2>/dev/null; do sleep 0.2; done
  ! kill -0 "$restarted" 2>/dev/null || { echo "     the restarted program did not end"; return 1; }
  [ "$reports" -eq 1 ] || { echo "     $reports reports"; return 1; }
}

# The crash box, once shown, lies inside the screen: a report path or a call stack must not put
# its OK button off the panel.
crash_box_on_screen() {
  local deadline=$((SECONDS + 20)) line="" size at width height x y screen_w screen_h
  while [ $SECONDS -lt $deadline ] && [ -z "$line" ]; do
    # The box's own window (no window manager here): "...": ()  WxH+x+y  +X+Y
    line="$(xwininfo -root -tree 2>/dev/null | grep '"Tarvo GUI (v' | head -1)"
    [ -n "$line" ] || sleep 0.2
  done
  [ -n "$line" ] || { echo "     no crash box was shown"; return 1; }
  size="$(awk '{print $(NF-1)}' <<<"$line")"
  at="$(awk '{print $NF}' <<<"$line")"
  width="${size%%x*}"; height="${size#*x}"; height="${height%%[+-]*}"
  at="${at#+}"; x="${at%%+*}"; y="${at#*+}"
  read -r screen_w screen_h < <(xdotool getdisplaygeometry)
  if [ "$x" -lt 0 ] || [ "$y" -lt 0 ] || [ $((x + width)) -gt "$screen_w" ] || [ $((y + height)) -gt "$screen_h" ]; then
    echo "     the crash box ${width}x${height} at ${x},${y} leaves the ${screen_w}x${screen_h} screen"
    return 1
  fi
}

# The real box time-out (30 s): the box is left alone, as on a panel nobody watches.
crash_and_restart() {
  start_restarting "$work/gui2.log" "$work/reports-box" || return 1
  kill -SEGV "$first"
  crash_box_on_screen || return 1
  restarted_in_time $((30 + start_allowance)) "$work/gui2.log" "$work/reports-box" "$first"
}
check "crash report and restart after the unanswered box" crash_and_restart

# The watcher is killed first: the program starts a new one, and the next crash still restarts.
killed_watcher() {
  start_restarting "$work/gui3.log" "$work/reports-watcher" TARVO_GUI_CRASH_BOX_TIMEOUT_MS=2000 || return 1
  local watcher
  watcher="$(pgrep -P "$first" | head -1)"
  [ -n "$watcher" ] || { echo "     no watcher"; return 1; }
  kill -9 "$watcher"
  wait_for 10 "$work/gui3.log" "a new one was started" || { echo "     the watcher was not replaced"; return 1; }
  kill -SEGV "$first"
  restarted_in_time $((2 + start_allowance)) "$work/gui3.log" "$work/reports-watcher" "$first"
}
check "crash restart after the watcher was killed" killed_watcher

# "/kill" while the crash box is up ends the crashed instance, and nothing restarts it.
kill_crashed() {
  start_restarting "$work/gui4.log" "$work/reports-kill" || return 1
  kill -SEGV "$first"
  local deadline=$((SECONDS + 10))
  while [ $SECONDS -lt $deadline ] && [ -z "$(find "$work/reports-kill" -type f 2>/dev/null)" ]; do sleep 0.2; done
  "$gui" /kill >"$work/kill.txt" 2>&1 || { echo "     /kill failed: $(cat "$work/kill.txt")"; return 1; }
  local status
  wait "$first"
  status=$?
  [ "$status" -eq $((128 + 15)) ] || { echo "     the crashed instance ended with $status"; return 1; }
  wait_for 5 "$work/gui4.log" "it is not started again" || { echo "     the watcher did not stand down"; return 1; }
  sleep 2
  [ -z "$(list_pids)" ] || { echo "     an instance runs: $(list_pids)"; return 1; }
}
check "/kill of a crashed instance" kill_crashed

# 5. An operator's session, on the simulator that came back in check 3.
operator_session() {
  # Bounded as a whole: whatever goes wrong inside, the check ends and says so.
  E2E_BUILD="$build" E2E_WORK="$work" E2E_PORT="$port" timeout "$session_bound" bash "$root/scripts/e2e-operator.sh"
}
check "operator session with pointer clicks and key presses" operator_session

# 6. A panel without a device, set up by its operator through the device list.
device_session() {
  E2E_BUILD="$build" E2E_WORK="$work" timeout "$session_bound" bash "$root/scripts/e2e-devices.sh"
}
check "a device added on the number pad and chosen from the list" device_session

# 7. The 800 x 480 panel, by touch alone, on the simulator of check 5.
panel_session() {
  E2E_BUILD="$build" E2E_WORK="$work" E2E_PORT="$port" timeout "$session_bound" bash "$root/scripts/e2e-panel.sh"
}
check "login and a tag edit by touch alone on an 800 x 480 panel" panel_session

echo "e2e: $passes passed, $failures failed"
[ "$failures" -eq 0 ]

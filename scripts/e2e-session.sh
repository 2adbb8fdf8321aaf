# Sourced by the scripts that take the real program through an operator's session
# (e2e-operator.sh, e2e-devices.sh, e2e-panel.sh) after they set root, work, log (the program's
# console log), gui_pid (empty until the program runs) and session_name (the name of the failure
# picture), and after scripts/e2e-twin.sh. Gives fail, twin_fail, done_, wait_for_log, finish,
# start_on_simulator and requests; the caller sets its own trap on finish, adding what else it
# started to extra_pids.
extra_pids=()

finish() {
  [ -n "$gui_pid" ] && kill "$gui_pid" 2>/dev/null
  local pid
  for pid in "${extra_pids[@]}"; do kill "$pid" 2>/dev/null; done
  twin_stop
  wait 2>/dev/null
}

# A failure leaves the window as it was in build/, beside the start page check's pictures.
fail() {
  echo "     $*"
  # A program that went away is the first thing to know about, with its last words.
  if [ -n "$gui_pid" ] && ! kill -0 "$gui_pid" 2>/dev/null; then
    echo "     the program is no longer running; the end of its log:"
    tail -5 "$log" | sed 's/^/       /'
  fi
  if [ -n "$twin_win" ] && mkdir -p "$root/build" &&
    timeout 20 import -window "$twin_win" "$root/build/e2e-$session_name.failure.png"; then
    echo "     the window at the failure: build/e2e-$session_name.failure.png"
  fi
  exit 1
}
twin_fail() { fail "$@"; }
done_() { echo "     ok: $*"; }

wait_for_log() { # seconds, pattern, count (the pattern must appear that many times)
  local deadline=$((SECONDS + $1))
  while [ $SECONDS -lt $deadline ]; do
    [ "$(grep -c -- "$2" "$log" 2>/dev/null)" -ge "${3:-1}" ] && return 0
    sleep 0.1
  done
  return 1
}

# The program and its twin at width x height with the settings, on the simulator at
# 127.0.0.1:port, once the program painted its first page; sets gui_pid.
start_on_simulator() {
  "$build/gui/program/tarvo-gui" /windowmode "/width:$width" "/height:$height" /logtoconsole:1 "${settings[@]}" \
    "127.0.0.1:$port" >"$log" 2>&1 &
  gui_pid=$!
  wait_for_log 20 "First page painted" || fail "the program painted no page"
  twin_start "$gui_pid" "$width" "$height" "${settings[@]}"
  settle
}

# The simulator's recorded requests (sim: its address), one per line.
requests() { curl -s "$sim/_sim/requests" | sed 's/<request /\n<request /g'; }

# From the start page (the "Process" folder): up to the station's folder, into "Process" again,
# then the tags page of meter run 1.
open_meter_run_1() {
  step click up
  settle
  step click "view.item=Process"
  settle
  step click "view.item=Meter run 1"
  settle
}

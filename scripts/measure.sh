#!/usr/bin/env bash
# Measures the program on a live tags page, as a panel shows it all day: a private Xvfb screen
# of 1024 x 768, the device simulator on loopback with its tags page "Meter run 1" as the home
# page, the program logged in (its user and password settings) in a window of the screen's
# size. Prints:
# - the load of the machine (uptime) before and after, since the figures mean little on a busy
#   one;
# - launch to first painted rows, judged from the screen: a watcher grabs the screen every 2 ms
#   from the launch on (scripts/measure-frames.c) and the time is that of the first picture
#   in which the first row's value is drawn (its rectangle comes from the operator's twin,
#   scripts/e2e-twin.sh), not of a log line. Measured against both kinds of device the
#   simulator can be, one launch each in turn (three each; TARVO_MEASURE_LAUNCHES overrides
#   it), each from an empty registry: one that sends at once (TCP_NODELAY), and one that, as
#   many small device servers do, writes an answer's head and body separately with Nagle's rule
#   on (--nagle), so each body waits for the program's acknowledgement of its head. Beside
#   each launch, from the program's log, the time the answers up to the first tags answer took
#   on the request road, which a busy machine disturbs far less than the launch;
# - over a period on the page (60 s; TARVO_MEASURE_SECONDS overrides it), after the last launch
#   against the device that sends at once: the CPU use of all
#   the program's processes (the crash watcher included), the CPU time and wake-ups per second
#   (voluntary and forced context switches) of each of their threads, so a busy loop or a timer
#   that wakes for nothing shows by name, and how the main thread waits (found asleep at how
#   many looks, and the kernel function it slept in);
# - the memory of each process and their sum: proportional (PSS, shared pages divided among the
#   processes that map them) and resident (RSS).
# The goals: idle CPU at most 0.12 % of a core, PSS at most 24 MB, first rows within 200 ms.
# Builds into build/run (TARVO_BUILD_DIR overrides it; TARVO_MEASURE_NO_BUILD=1 uses the build
# as it is; TARVO_MEASURE_KEEP=FOLDER keeps each launch's screen grabs and the program's log
# there, in launch-N (1 the uncounted first; then the device with Nagle's rule on, the other, in
# turn), the grabs raw 32-bit pixels
# named by their ms). Needs xdotool, and cc with libX11 and libXext for the frame watcher. It prints figures; it judges nothing.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TARVO_BUILD_DIR:-$root/build/run}"
seconds="${TARVO_MEASURE_SECONDS:-60}"
launches="${TARVO_MEASURE_LAUNCHES:-3}"
work="$(mktemp -d "${TMPDIR:-/tmp}/tarvo-measure-XXXXXX")"
pids=()
width=1024
height=768
# The simulator's operator, logged in at the start; the secrets leave the process list as
# soon as the program has read its arguments.
settings=(/user:operator /password:op-1234)
source "$root/scripts/e2e-env.sh"
source "$root/scripts/e2e-twin.sh"
twin_fail() { echo "$*"; exit 1; }
trap e2e_cleanup EXIT

[ "${TARVO_MEASURE_NO_BUILD:-0}" = 1 ] || e2e_build
cc -O2 -o "$work/measure-frames" "$root/scripts/measure-frames.c" -lXext -lX11

echo "load before: $(uptime)"
E2E_SCREEN="${width}x${height}x24" e2e_start_display
e2e_start_simulator 0 "$work/sim.log" --home /10/11/ || { echo "the simulator did not start"; exit 1; }
port_nodelay="$port"
e2e_start_simulator 0 "$work/sim-nagle.log" --home /10/11/ --nagle || { echo "the simulator did not start"; exit 1; }
port_nagle="$port"

# Where the first row's value is drawn, from the twin at the same size and settings. The twin's
# own simulator opens on the start page: it is taken to the tags page alone, its presses are
# not done on the program, which is there already.
twin_only() {
  echo "$*" >&"${TWIN[1]}"
  local verb a b c d
  while read -r -t 60 verb a b c d <&"${TWIN[0]}"; do
    case "$verb" in
      ok) return 0 ;;
      fail) twin_fail "the twin cannot: $* ($a $b $c $d)" ;;
      rect) rect=("$a" "$b" "$c" "$d") ;;
    esac
  done
  twin_fail "the twin did not answer: $*"
}

# The sum of the request times the program logged ("Time: 0.002 s") over its answers up to the
# first tags answer, in ms; empty when there is none.
road_ms() { # log
  awk '$6 == "WebRequest" && tags == "" && index($9, "/tags?") { tags = $8 }
       $6 == "WebResponse" {
         for (i = 9; i < NF; i++) if ($i == "Time:") sum += $(i + 1)
         if (tags != "" && $8 == tags) { printf "%d\n", sum * 1000 + 0.5; exit }
       }' "$1"
}

# One launch against the simulator on that port: sets gui, first_ms (empty when no value was
# drawn within 3 s) and road. The program is ended afterwards unless keep is 1.
rect=()
launch_count=0
launch() { # port, keep
  local on="$1" keep="$2"
  launch_count=$((launch_count + 1))
  # Every launch starts as the first does, with nothing kept from the one before.
  export TARVO_REGISTRY_DIR="$work/registry-$launch_count" XDG_STATE_HOME="$work/state-$launch_count"
  # The watcher runs from before the launch, so the first pictures are in its folder.
  rm -rf "$work/frames"
  mkdir -p "$work/frames"
  local start_ns watcher
  start_ns=$(date +%s%N)
  "$work/measure-frames" watch "$start_ns" 3 "$work/frames" &
  watcher=$!
  "$build/gui/program/tarvo-gui" /windowmode "/width:$width" "/height:$height" /logtoconsole:1 "${settings[@]}" \
    127.0.0.1:"$on" >"$work/gui-$launch_count.log" 2>&1 &
  gui=$!
  pids+=($gui)
  wait "$watcher"
  grep -q "First page painted" "$work/gui-$launch_count.log" || { echo "the first page was not painted within 3 s"; exit 1; }
  if [ ${#rect[@]} -eq 0 ]; then
    twin_start "$gui" "$width" "$height" "${settings[@]}"
    twin_only click "view.item=Meter run 1"
    twin_only wait 2
    twin_only at view.item.tag.value.text
    twin_stop
  fi
  local win
  win="$(timeout 20 xdotool search --sync --onlyvisible --pid "$gui" 2>/dev/null | head -1)"
  eval "$(xdotool getwindowgeometry --shell "$win")"
  road="$(road_ms "$work/gui-$launch_count.log")"
  first_ms="$("$work/measure-frames" first "$work/frames" "$width" $((X + rect[0])) $((Y + rect[1])) "${rect[2]}" "${rect[3]}")"
  if [ -n "${TARVO_MEASURE_KEEP:-}" ]; then
    cp -r "$work/frames" "$TARVO_MEASURE_KEEP/launch-$launch_count"
    cp "$work/gui-$launch_count.log" "$TARVO_MEASURE_KEEP/launch-$launch_count/program.log"
  fi
  rm -rf "$work/frames"
  if [ "$keep" != 1 ]; then
    # The crash watcher goes with the program; the next launch must find neither still there.
    local children
    children="$(cat /proc/"$gui"/task/*/children 2>/dev/null || true)"
    kill "$gui" 2>/dev/null || true
    wait "$gui" 2>/dev/null || true
    for child in $children; do
      for _ in $(seq 100); do kill -0 "$child" 2>/dev/null || break; sleep 0.05; done
    done
  fi
}

# The two kinds of device in turn, so a change in the machine's load falls on both alike. A
# first launch, not counted, fills the file caches and finds where the row's value is drawn.
declare -a nodelay_ms nagle_ms nodelay_road nagle_road
[ -n "${TARVO_MEASURE_KEEP:-}" ] && mkdir -p "$TARVO_MEASURE_KEEP"
launch "$port_nodelay" 0
for run in $(seq "$launches"); do
  launch "$port_nagle" 0
  nagle_ms+=("${first_ms:-none}")
  nagle_road+=("${road:-none}")
  launch "$port_nodelay" "$([ "$run" = "$launches" ] && echo 1 || echo 0)"
  nodelay_ms+=("${first_ms:-none}")
  nodelay_road+=("${road:-none}")
done
echo "launch to first painted rows (the first value drawn; ms, \"none\": not within 3 s), and the"
echo "time its answers up to the first tags answer took on the request road (ms):"
echo "  device that sends at once (TCP_NODELAY): ${nodelay_ms[*]}; road ${nodelay_road[*]}"
echo "  device with Nagle's rule on, head and body written separately: ${nagle_ms[*]}; road ${nagle_road[*]}"

ticks=$(getconf CLK_TCK)
# The program and its children (the crash watcher), by process id.
processes() {
  echo "$gui"
  cat /proc/$gui/task/*/children 2>/dev/null | tr ' ' '\n' | sed '/^$/d'
}
cpu_of() { awk '{print $14 + $15}' "$1/stat"; }
switches_of() { awk '/^(non)?voluntary_ctxt_switches/ {n += $2} END {print n + 0}' "$1/status"; }

echo "== tags page (Meter run 1, values polled every second), logged in, ${width}x${height}"
declare -A cpu_before switch_before
mapfile -t procs < <(processes)
total_before=0
for p in "${procs[@]}"; do
  total_before=$((total_before + $(cpu_of "/proc/$p")))
  for task in /proc/$p/task/*; do
    cpu_before[$task]=$(cpu_of "$task")
    switch_before[$task]=$(switches_of "$task")
  done
done
# Looks at the main thread five times a second with shell built-ins only, so the looking
# costs the program nothing.
declare -A wchans
looks=0 asleep=0 end=$((SECONDS + seconds))
while [ $SECONDS -lt $end ]; do
  read -r _ _ state _ <"/proc/$gui/task/$gui/stat"
  # wchan ends without a new line, so read reports the end of the file.
  wchan=""
  read -r wchan <"/proc/$gui/task/$gui/wchan" || true
  [ -n "$wchan" ] && [ "$wchan" != 0 ] || wchan="(running)"
  looks=$((looks + 1))
  [ "$state" = S ] && asleep=$((asleep + 1))
  wchans[$wchan]=$((${wchans[$wchan]:-0} + 1))
  sleep 0.2
done
total_after=0
for p in "${procs[@]}"; do
  total_after=$((total_after + $(cpu_of "/proc/$p")))
done
awk -v d=$((total_after - total_before)) -v t="$ticks" -v s="$seconds" \
  'BEGIN { printf "CPU of all processes over %d s: %.3f %% of one core (%.2f s)\n", s, 100 * d / t / s, d / t }'
for p in "${procs[@]}"; do
  echo "  process $p $(cat "/proc/$p/comm")"
  for task in /proc/$p/task/*; do
    awk -v n="$(cat "$task/comm")" -v d=$(($(cpu_of "$task") - ${cpu_before[$task]:-0})) \
      -v w=$(($(switches_of "$task") - ${switch_before[$task]:-0})) -v t="$ticks" -v s="$seconds" \
      'BEGIN { printf "    thread %-16s %.2f s CPU, %.1f wake-ups per second\n", n, d / t, w / s }'
  done
done
most="" count=0
for w in "${!wchans[@]}"; do
  [ "${wchans[$w]}" -gt "$count" ] && { most="$w"; count="${wchans[$w]}"; }
done
echo "main thread: asleep at $asleep of $looks looks, mostly in $most"
pss_total=0 rss_total=0
for p in "${procs[@]}"; do
  pss=$(awk '/^Pss:/ {print $2}' "/proc/$p/smaps_rollup")
  rss=$(awk '/^Rss:/ {print $2}' "/proc/$p/smaps_rollup")
  pss_total=$((pss_total + pss))
  rss_total=$((rss_total + rss))
  awk -v p="$p" -v n="$(cat "/proc/$p/comm")" -v a="$pss" -v b="$rss" \
    'BEGIN { printf "  memory of %s %s: PSS %.1f MB, RSS %.1f MB\n", p, n, a / 1024, b / 1024 }'
done
awk -v a="$pss_total" -v b="$rss_total" \
  'BEGIN { printf "memory of all processes: PSS %.1f MB, RSS %.1f MB\n", a / 1024, b / 1024 }'
echo "load after: $(uptime)"

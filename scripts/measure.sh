#!/usr/bin/env bash
# Measures the program under a private Xvfb display against the device simulator on loopback,
# first on its start page, then on a live tags page (reached with pointer clicks, as an
# operator would: scripts/e2e-twin.sh), and prints: the time from start to the first painted
# device page, and for each page the program's CPU use over a period (60 s;
# TARVO_MEASURE_SECONDS overrides it), its resident memory, the CPU time of each of its threads,
# so a busy loop shows by name, and how the main thread waits: its voluntary context switches
# (one per wake-up) and how often it was found asleep, with the kernel function it slept in.
# The goals: the main thread sleeps between events and timer ticks, resident memory stays under
# 40 MB. Builds into build/run (TARVO_BUILD_DIR overrides it). It prints figures; it judges
# nothing.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TARVO_BUILD_DIR:-$root/build/run}"
seconds="${TARVO_MEASURE_SECONDS:-60}"
work="$(mktemp -d "${TMPDIR:-/tmp}/tarvo-measure-XXXXXX")"
pids=()
source "$root/scripts/e2e-env.sh"
source "$root/scripts/e2e-twin.sh"
twin_fail() { echo "$*"; exit 1; }
trap e2e_cleanup EXIT

e2e_build

e2e_start_display
e2e_start_simulator 0 "$work/sim.log"

start_ns=$(date +%s%N)
"$build/gui/program/tarvo-gui" /windowmode /logtoconsole:1 127.0.0.1:"$port" >"$work/gui.log" 2>&1 &
gui=$!
pids+=($gui)
painted_ns=""
for _ in $(seq 3000); do
  if grep -q "First page painted" "$work/gui.log"; then painted_ns=$(date +%s%N); break; fi
  sleep 0.01
done
if [ -z "$painted_ns" ]; then
  echo "the first page was not painted within 30 s"
  exit 1
fi
printf 'start to first painted page: %d ms\n' $(((painted_ns - start_ns) / 1000000))

ticks=$(getconf CLK_TCK)
cpu_of() { awk '{print $14 + $15}' "/proc/$gui/stat"; }
switches_of() { awk '/^voluntary_ctxt_switches/ {print $2}' "/proc/$gui/task/$gui/status"; }

measure() { # what is shown
  echo "== $1"
  local -A thread_before wchans
  local task id now
  for task in /proc/$gui/task/*; do
    thread_before[$(basename "$task")]=$(awk '{print $14 + $15}' "$task/stat")
  done
  local before switches_before after switches_after
  before=$(cpu_of)
  switches_before=$(switches_of)
  # Looks at the main thread five times a second with shell built-ins only, so the looking
  # costs the program nothing.
  local looks=0 asleep=0 state wchan end=$((SECONDS + seconds))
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
  after=$(cpu_of)
  switches_after=$(switches_of)
  awk -v d=$((after - before)) -v t="$ticks" -v s="$seconds" \
    'BEGIN { printf "CPU over %d s: %.2f %% of one core (%.2f s)\n", s, 100 * d / t / s, d / t }'
  for task in /proc/$gui/task/*; do
    id=$(basename "$task")
    now=$(awk '{print $14 + $15}' "$task/stat")
    awk -v n="$(cat "$task/comm")" -v d=$((now - ${thread_before[$id]:-0})) -v t="$ticks" \
      'BEGIN { printf "  thread %-16s %.2f s\n", n, d / t }'
  done
  local most="" count=0 w
  for w in "${!wchans[@]}"; do
    [ "${wchans[$w]}" -gt "$count" ] && { most="$w"; count="${wchans[$w]}"; }
  done
  awk -v n=$((switches_after - switches_before)) -v s="$seconds" -v a="$asleep" -v l="$looks" -v w="$most" \
    'BEGIN { printf "main thread: %d wake-ups (%.1f per second), asleep at %d of %d looks, mostly in %s\n", n, n / s, a, l, w }'
  grep -E 'VmRSS|VmHWM' "/proc/$gui/status" | sed 's/^/resident memory: /'
}

measure "start page"

# To a live tags page as an operator goes there: its tile on the start page.
twin_start "$gui" 480 800
step click "view.item=Meter run 1"
settle
twin_stop
measure "tags page (Meter run 1, values polled every second)"

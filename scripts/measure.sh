#!/usr/bin/env bash
# Measures the program on its start page under a private Xvfb display against the device
# simulator on loopback, and prints: the time from start to the first painted device page, the
# program's CPU use over a period (60 s; TARVO_MEASURE_SECONDS overrides it), its resident
# memory, and the CPU time of each of its threads, so a busy loop shows by name. The goals: the
# main thread sleeps between events and timer ticks, resident memory stays under 40 MB.
# Builds into build/run (TARVO_BUILD_DIR overrides it). It prints figures; it judges nothing.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TARVO_BUILD_DIR:-$root/build/run}"
seconds="${TARVO_MEASURE_SECONDS:-60}"
work="$(mktemp -d "${TMPDIR:-/tmp}/tarvo-measure-XXXXXX")"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVO_TESTS=OFF -DTARVO_BENCH=OFF >/dev/null
fi
ninja -C "$build" -j"${TARVO_JOBS:-3}" tarvo-gui tarvo-devsim >/dev/null

export TARVO_REGISTRY_DIR="$work/registry"
export XDG_STATE_HOME="$work/state"
Xvfb -displayfd 3 -screen 0 800x900x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"

"$build/tools/tarvo-devsim" --port 0 >"$work/sim.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q "Listening on" "$work/sim.log" && break; sleep 0.1; done
port="$(sed -n 's/.*Listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/sim.log" | head -1)"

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
declare -A thread_before
for task in /proc/$gui/task/*; do
  thread_before[$(basename "$task")]=$(awk '{print $14 + $15}' "$task/stat")
done
before=$(cpu_of)
sleep "$seconds"
after=$(cpu_of)
awk -v d=$((after - before)) -v t="$ticks" -v s="$seconds" \
  'BEGIN { printf "CPU over %d s: %.2f %% of one core (%.2f s)\n", s, 100 * d / t / s, d / t }'
for task in /proc/$gui/task/*; do
  id=$(basename "$task")
  now=$(awk '{print $14 + $15}' "$task/stat")
  awk -v n="$(cat "$task/comm")" -v d=$((now - ${thread_before[$id]:-0})) -v t="$ticks" \
    'BEGIN { printf "  thread %-16s %.2f s\n", n, d / t }'
done
grep -E 'VmRSS|VmHWM' "/proc/$gui/status" | sed 's/^/resident memory: /'

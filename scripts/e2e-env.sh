# Sourced by the scripts that run the real program under Xvfb against the simulator
# (e2e-tests.sh, measure.sh, readme-screenshots.sh). The caller sets root, build and work and
# keeps the process ids to end in the array pids.

# Builds the program, the simulator and the operator's twin; the twin is built with the
# tests, so a build folder without them gets them switched on.
e2e_build() {
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVO_BENCH=OFF >/dev/null || return 1
  fi
  if ! ninja -C "$build" -t query tarvo-e2e-twin >/dev/null 2>&1; then
    cmake -S "$root" -B "$build" -DTARVO_TESTS=ON >/dev/null || return 1
  fi
  ninja -C "$build" -j"${TARVO_JOBS:-3}" tarvo-gui tarvo-devsim tarvo-e2e-twin >/dev/null
}

# A private display, registry, state and runtime folder: nothing of the machine's is touched.
# The screen is 800x900 unless E2E_SCREEN says otherwise (WIDTHxHEIGHTx24).
e2e_start_display() {
  export TARVO_REGISTRY_DIR="$work/registry"
  export XDG_STATE_HOME="$work/state"
  # The running-instance channel lives here: "/kill" and "/list" of one run never reach the
  # program of another run on the same machine.
  mkdir -p -m 700 "$work/runtime"
  export XDG_RUNTIME_DIR="$work/runtime"
  Xvfb -displayfd 3 -screen 0 "${E2E_SCREEN:-800x900x24}" -nolisten tcp 3>"$work/display" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(cat "$work/display")"
}

# The simulator on that port (0: any free one) logging into the file, further arguments to it;
# sets sim_pid, and port once it listens. False when it does not listen within 10 s.
e2e_start_simulator() { # port, log, arguments...
  local wanted="$1" log="$2"
  shift 2
  "$build/tools/tarvo-devsim" --port "$wanted" "$@" >"$log" 2>&1 &
  sim_pid=$!
  pids+=($sim_pid)
  for _ in $(seq 100); do grep -q "Listening on" "$log" && break; sleep 0.1; done
  port="$(sed -n 's/.*Listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$log" | head -1)"
  [ -n "$port" ]
}

# Ends the twin (when scripts/e2e-twin.sh is sourced) and every process started, and removes
# the work folder.
e2e_cleanup() {
  declare -F twin_stop >/dev/null && twin_stop
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}

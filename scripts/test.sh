#!/usr/bin/env bash
# Installs the dependencies, builds an optimised, an ASan+UBSan and a ThreadSanitizer
# configuration, runs every test in the first two and the suites of threaded code
# (scripts/tsan-tests.txt: the folder programs that hold them, and which of their suites) in
# the third. Exits non-zero when any configuration fails to build or test.
# Compiles go through ccache when it is there, into a cache outside the clone (CCACHE_DIR, else
# /var/cache/tarvo-gui/ccache for root and ~/.cache/tarvo-gui/ccache for others), so a later
# run on the same machine, from any clone at any path, compiles only what changed; with an
# empty cache, or without ccache, everything is compiled as on a fresh machine.
set -uo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh || exit 1

jobs=$(nproc)
status=0

# The compiler launcher for every configuration: ccache, or nothing when it is missing or its
# folder cannot be made (a stale launcher from an earlier configure is cleared either way).
launcher=
setup_ccache() {
  command -v ccache >/dev/null || { echo "test.sh: no ccache, compiling without a cache"; return; }
  if [ -z "${CCACHE_DIR:-}" ]; then
    if [ "$(id -u)" -eq 0 ]; then
      CCACHE_DIR=/var/cache/tarvo-gui/ccache
    else
      CCACHE_DIR=${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/tarvo-gui/ccache
    fi
  fi
  mkdir -p "$CCACHE_DIR" 2>/dev/null && [ -w "$CCACHE_DIR" ] || {
    echo "test.sh: cannot write $CCACHE_DIR, compiling without a cache"
    return
  }
  export CCACHE_DIR
  # Paths below the clone are hashed relative to it, and the working folder not at all, so
  # another clone at another path finds the same entries.
  CCACHE_BASEDIR=$(pwd -P)
  export CCACHE_BASEDIR CCACHE_NOHASHDIR=1
  # What ccache needs to cache the compiles that read the tests' precompiled headers: it cannot
  # look inside such a header for definitions or time macros, and a header made moments before
  # the compile would otherwise count as too new to trust.
  export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
  # On a miss ccache takes the headers from the compiler's own dependency list (-MD, as CMake
  # asks) instead of running the preprocessor over the file first.
  export CCACHE_DEPEND=1
  # One run of the three configurations stores about 250 MB (compressed): room for several
  # versions of the tree; the least recently used entries go first.
  export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-2G}
  # This run's own hits and misses, whatever else shares the cache.
  mkdir -p build
  export CCACHE_STATSLOG=$PWD/build/ccache-stats.log
  rm -f "$CCACHE_STATSLOG"
  launcher=ccache
  echo "test.sh: compiler cache $CCACHE_DIR"
}
setup_ccache

# The files of a library or test program are compiled eight to a compile (CMakeLists.txt,
# TARVO_BATCH_SIZE): on a cold cache that is a third of each configuration's build.
configure() {
  local dir=$1; shift
  cmake -S . -B "build/$dir" -G Ninja -Wno-dev -DCMAKE_C_COMPILER_LAUNCHER="$launcher" \
    -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher" -DTARVO_BATCH_SIZE=8 "$@" >/dev/null
}

# Runs the command as a child the script waits for: a signal to the script (a CI time-out, a
# kill) is acted on at once, not when the command ends, and its handler stops the command too.
# Such a child ignores SIGINT and SIGQUIT; ctest still starts each test with every signal at its
# default, and so does the watchdog (scripts/test-watchdog.sh).
foreground_pid=
in_foreground() {
  "$@" &
  foreground_pid=$!
  wait "$foreground_pid"
  local result=$?
  foreground_pid=
  return $result
}

configure_and_build() {
  local dir=$1; shift
  configure "$dir" "$@" || return 1
  in_foreground cmake --build "build/$dir" -j"$jobs" || return 1
}

# A test spends much of its time waiting (for its peers on loopback, a worker, a time-out it
# checks, its process's start and exit), so the sanitizer runs keep two tests per core going.
run_tests() {
  local dir=$1 parallel=$2; shift 2
  echo "=== ctest: $dir ==="
  in_foreground ctest --test-dir "build/$dir" -j"$parallel" --output-on-failure --timeout 300 "$@"
}

# The lines of scripts/tsan-tests.txt ("<program>[:<suites>]"), without comments and blanks.
tsan_lines() {
  sed -e 's/#.*//' -e 's/[[:space:]]//g' scripts/tsan-tests.txt | grep -v '^$'
}

# The programs the lines name, each once.
tsan_targets() {
  tsan_lines | cut -d: -f1 | sort -u
}

# Of each listed program only the test files that hold the listed suites are compiled
# (tests/CMakeLists.txt, TARVO_TEST_SUITES_FILE).
build_tsan() {
  local targets
  mapfile -t targets < <(tsan_targets)
  if [ ${#targets[@]} -eq 0 ]; then
    echo "scripts/tsan-tests.txt names no test program" >&2
    return 1
  fi
  configure tsan -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" -DCMAKE_C_FLAGS_DEBUG="-g1 -O1" \
    -DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_C_FLAGS=-fsanitize=thread \
    -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DTARVO_BENCH=OFF \
    -DTARVO_TEST_SUITES_FILE="$PWD/scripts/tsan-tests.txt" || return 1
  in_foreground cmake --build build/tsan -j"$jobs" --target "${targets[@]}" || return 1
}

# ctest names each test "Suite.Test"; every listed program tells which suites it holds and the
# line's expression picks among them, so the name pattern comes from the programs and a suite
# that is gone or renamed fails the run instead of silently leaving the list.
run_tsan_tests() {
  local line target filter exe all found alt suites=()
  while IFS= read -r line; do
    target=${line%%:*}
    filter=
    [[ $line == *:* ]] && filter=${line#*:}
    exe=$(find build/tsan -type f -name "$target" -perm -u+x -print -quit)
    if [ -z "$exe" ]; then
      echo "tsan: $target was not built (is it a test target?)" >&2
      return 1
    fi
    all=$("$exe" --gtest_list_tests | sed -n -E 's/^([A-Za-z_][A-Za-z0-9_/]*)\.( +#.*)?$/\1/p') || {
      echo "tsan: $target cannot list its tests" >&2
      return 1
    }
    found=$all
    if [ -n "$filter" ]; then
      found=$(grep -E -x -- "$filter" <<<"$all")
      # A plain list of names: each must still be a suite of the program.
      if [[ $filter =~ ^[A-Za-z0-9_/|]+$ ]]; then
        for alt in ${filter//|/ }; do
          if ! grep -q -x -F -- "$alt" <<<"$all"; then
            echo "tsan: $target has no suite $alt" >&2
            return 1
          fi
        done
      fi
    fi
    if [ -z "$found" ]; then
      echo "tsan: $line lists no test" >&2
      return 1
    fi
    mapfile -t -O "${#suites[@]}" suites <<<"$found"
  done < <(tsan_lines)
  local pattern
  pattern="^($(IFS='|'; echo "${suites[*]}"))\\."
  run_tests tsan $((jobs * 2)) -R "$pattern"
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Reports raised inside libraries built without ThreadSanitizer are left out by the file.
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan-suppressions.txt}

# Checks that run in the background, each with its own log: their process ids and logs.
background_pids=()
background_logs=()
start_background() { # log, then the command
  local log=$1
  shift
  "$@" >"$log" 2>&1 &
  background_pids+=("$!")
  background_logs+=("$log")
}
# The process and all its descendants.
process_tree() { # pid
  local pid=$1 child
  echo "$pid"
  for child in $(ps -o pid= --ppid "$pid" 2>/dev/null); do process_tree "$child"; done
}
# Stopped early (Ctrl-C, a CI time-out): what runs in the background (the tests, their Xvfb and
# simulator) is stopped too, so nothing is left running and a next run's logs are its own, and
# what they printed so far is shown.
stopped() {
  trap '' INT TERM HUP
  local pid pids=() log
  for pid in $foreground_pid "${background_pids[@]}"; do mapfile -t -O "${#pids[@]}" pids < <(process_tree "$pid"); done
  [ ${#pids[@]} -eq 0 ] || kill -TERM "${pids[@]}" 2>/dev/null
  local deadline=$((SECONDS + 10))
  for pid in $foreground_pid "${background_pids[@]}"; do
    while [ $SECONDS -lt $deadline ] && kill -0 "$pid" 2>/dev/null; do sleep 0.2; done
    kill -KILL $(process_tree "$pid") 2>/dev/null
  done
  for log in "${background_logs[@]}"; do
    echo "=== stopped early; printed so far ($log): ==="
    cat "$log"
  done
  exit 130
}
trap stopped INT TERM HUP

# Full debug information costs a third of the compile time and no test reads it: the optimised
# build goes without, the sanitizer builds keep line tables for their reports.
# No test runs a benchmark: they are built where they are measured (README, "Benchmarks").
# The fuzz corpora are replayed in the ASan+UBSan build only, where a fault they reach is reported.
configure_and_build release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DTARVO_BENCH=OFF -DTARVO_FUZZ_REPLAY=OFF || status=1
# The optimised tests and the end-to-end checks (the real program under a private Xvfb display
# against the simulator) run while the sanitizer builds compile: they wait much of their time,
# the compiler never, so together they take little more than the builds alone. Their output is
# kept apart and shown once the builds are done.
optimised_checks() {
  local result=0
  if [ -f build/release/build.ninja ]; then run_tests release "$jobs" || result=1; fi
  if [ -x build/release/gui/program/tarvo-gui ]; then
    echo "=== end to end ==="
    TARVO_BUILD_DIR=build/release TARVO_JOBS="$jobs" bash scripts/e2e-tests.sh || result=1
  fi
  return $result
}
mkdir -p build
start_background build/optimised-checks.log optimised_checks
configure_and_build asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" \
  -DCMAKE_C_FLAGS_DEBUG="-g1 -O1" -DTARVO_SANITIZE=ON -DTARVO_BENCH=OFF -DTARVO_FUZZ_REPLAY=ON || status=1
# Nearly every AddressSanitizer test process that draws text ends with fontconfig's leaks, which
# the leak checker matches against their suppression only after naming each frame of their
# stacks: loading the test program's line tables for that costs a third of a second of every
# such process, a seventh of these tests' processor time. So the run names no frames (unless
# ASAN_OPTIONS says otherwise): the suppression is matched by the library's name all the same,
# and every report is still made. The tests that failed run again with their frames named, so
# their reports read; the run has failed whatever that second run does.
run_asan_tests() {
  local options=$ASAN_OPTIONS
  case ":$options:" in *:symbolize=*) ;; *) options="$options:symbolize=0" ;; esac
  ASAN_OPTIONS=$options run_tests asan $((jobs * 2)) && return 0
  echo "The tests that failed, again with their reports' frames named:"
  run_tests asan $((jobs * 2)) --rerun-failed
  return 1
}
# Likewise the AddressSanitizer tests while the ThreadSanitizer build compiles.
if [ -f build/asan/build.ninja ]; then start_background build/asan-tests.log run_asan_tests; fi
tsan_built=1
build_tsan || { status=1; tsan_built=0; }
for i in "${!background_pids[@]}"; do
  wait "${background_pids[$i]}" || status=1
  cat "${background_logs[$i]}"
done
trap - INT TERM HUP

if [ $tsan_built -eq 1 ]; then run_tsan_tests || status=1; fi
if [ -n "$launcher" ]; then
  echo "=== compiler cache: this run ==="
  # ccache 4.7 crashes reading a log that is not there (nothing was compiled).
  if [ -s "$CCACHE_STATSLOG" ]; then ccache --show-log-stats; else echo "nothing compiled"; fi
  echo "=== compiler cache: $CCACHE_DIR ==="
  ccache -s
fi
exit $status

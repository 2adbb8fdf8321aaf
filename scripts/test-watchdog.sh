#!/usr/bin/env bash
# Runs one test as ctest starts it (every test's launcher, CMakeLists.txt: TARVO_TEST_LAUNCHER):
#   test-watchdog.sh SECONDS SCALE [--test=NAME] PROGRAM [ARGUMENTS...]
# and gives its exit status. The test's name is NAME, or the --gtest_filter=NAME among the
# arguments of a GoogleTest program's test. It has SECONDS, or what scripts/test-time-limits.txt
# gives that name (the first line whose pattern matches the whole name), times SCALE (a
# configuration's slowness: the sanitizers'). A program still running after that has hung: the
# stack of every thread of it and of every process it started (a death test's child, a peer) is
# printed (gdb in batch mode, where installed and allowed to attach), then they are ended and
# the watchdog exits with 124. So a hang in CI fails within its time and can be read from the
# log, instead of ctest killing it silently after its own, longer time-out.
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
limit=$1
scale=$2
shift 2
case "${1:-}" in --test=*) test_name=${1#--test=}; shift ;; *) test_name="" ;; esac

name=$*
if [ -n "$test_name" ]; then
  name=$test_name
else
  for arg in "$@"; do
    case "$arg" in --gtest_filter=*) name=${arg#--gtest_filter=} ;; esac
  done
fi
if [ "$name" != "$*" ] && [ -f "$here/test-time-limits.txt" ]; then
  while read -r pattern seconds; do
    case "$pattern" in ''|'#'*) continue ;; esac
    if [[ $name =~ ^($pattern)$ ]]; then limit=$seconds; break; fi
  done <"$here/test-time-limits.txt"
fi
limit=$((limit * scale))

# The process and all its descendants, parents before children.
tree() { # pid
  local pid=$1 child
  echo "$pid"
  for child in $(ps -o pid= --ppid "$pid" 2>/dev/null); do tree "$child"; done
}

stop_tree() { # pid
  local pids
  pids=$(tree "$1")
  # shellcheck disable=SC2086
  kill -KILL $pids 2>/dev/null
}

# The program starts as ctest starts a test without a launcher: every signal at its default
# (ctest resets them in each test it starts, whatever it ignores itself: run in the background
# of scripts/test.sh it ignores SIGINT and SIGQUIT), and with the watchdog's standard input.
# Started in the background here it would ignore SIGINT and SIGQUIT and read /dev/null, and
# bash's own "trap - INT QUIT" cannot undo a signal the watchdog found ignored when it started
# (one run by hand from a script's background job): env resets them (coreutils 8.31 or later).
env --default-signal "$@" <&0 &
test_pid=$!
# Stopped from outside (Ctrl-C, the test command's stop): the program goes too. ctest's own
# time-out needs none of this: it kills the watchdog and every process below it.
trap 'kill "$timer_pid" 2>/dev/null; stop_tree "$test_pid"; exit 143' TERM INT HUP
sleep "$limit" &
timer_pid=$!

while :; do
  finished=""
  wait -n -p finished "$test_pid" "$timer_pid"
  status=$?
  [ -n "$finished" ] && break
done
if [ "$finished" = "$test_pid" ]; then
  kill "$timer_pid" 2>/dev/null
  wait "$timer_pid" 2>/dev/null
  exit "$status"
fi

pids=$(tree "$test_pid")
{
  echo "test-watchdog: $name still ran after $limit s: it hung. The stacks of its threads:"
  for pid in $pids; do
    echo "---- process $pid: $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)"
    if command -v gdb >/dev/null; then
      timeout 60 gdb -nx -batch -p "$pid" -ex "set pagination off" -ex "thread apply all bt" 2>&1 |
        grep -v -E '^(\[New LWP|\[Thread debugging|Using host libthread_db|warning: )'
    else
      echo "(no gdb here: the threads' kernel stacks)"
      for task in /proc/"$pid"/task/*; do
        echo "thread ${task##*/} $(cat "$task/comm" 2>/dev/null): $(cat "$task/wchan" 2>/dev/null)"
      done
    fi
  done
  echo "test-watchdog: ended $name"
} >&2
stop_tree "$test_pid"
wait "$test_pid" 2>/dev/null
exit 124

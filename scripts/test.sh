#!/usr/bin/env bash
# Installs the dependencies, builds an optimised and an ASan+UBSan configuration and runs
# every test in both. Exits non-zero when either configuration fails to build or test.
set -uo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh || exit 1

jobs=$(nproc)
status=0

configure_and_build() {
  local dir=$1; shift
  cmake -S . -B "build/$dir" -G Ninja -Wno-dev "$@" >/dev/null || return 1
  cmake --build "build/$dir" -j"$jobs" || return 1
}

run_tests() {
  local dir=$1
  echo "=== ctest: $dir ==="
  ( cd "build/$dir" && ctest -j"$jobs" --output-on-failure --timeout 300 )
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

configure_and_build release -DCMAKE_BUILD_TYPE=RelWithDebInfo || status=1
configure_and_build asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DCMAKE_C_FLAGS_DEBUG="-g -O1" -DTARVO_SANITIZE=ON -DTARVO_BENCH=OFF || status=1

if [ -f build/release/build.ninja ]; then run_tests release || status=1; fi
if [ -f build/asan/build.ninja ]; then run_tests asan || status=1; fi
exit $status

#!/usr/bin/env bash
# Builds and runs the tests three times: a Release build, a build with
# AddressSanitizer and UndefinedBehaviorSanitizer, and a ThreadSanitizer
# build (any reported race fails the test that raised it).  The NURBS
# tests' second oracle (deps.sh occt) is installed too.
#
# The first two build and run every test.  The ThreadSanitizer build
# compiles and runs only the test sources that start threads, listed in
# tests/thread_tests.txt (49 sources in 7 of the 11 test programs;
# scripts/thread_tests.sh finds them again after a Release build); add
# -DKORVID_TSAN_ALL_TESTS=ON to its line to run everything under it.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$here/scripts/deps.sh" occt

run() {  # run NAME CMAKE-ARGS...
  local dir="$here/build/$1"; shift
  echo "=== build $dir"
  cmake -S "$here" -B "$dir" "$@"
  cmake --build "$dir" -j"$jobs"
  (cd "$dir" && ctest --output-on-failure -j"$jobs")
}

run test-release -DCMAKE_BUILD_TYPE=Release
ASAN_OPTIONS=abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run test-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVID_SANITIZE=ON -DKORVID_BENCH=OFF
TSAN_OPTIONS=second_deadlock_stack=1 \
  run test-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVID_TSAN=ON -DKORVID_BENCH=OFF

#!/usr/bin/env bash
# Builds and runs the tests twice: a Release build, then a build with
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$here/scripts/deps.sh"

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

#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (library instrumented for
# coverage) and runs each for a bounded time over its seed corpus.
#   fuzz/run.sh [seconds-per-target] [target ...]
# Work corpora and crash files go under the build directory, never into
# the committed seeds.  Not run by CI.
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-60}
shift || true
build=${KORVID_FUZZ_BUILD:-build-fuzz}
command -v clang++ >/dev/null || { echo "fuzz/run.sh: clang++ not found (apt-get install clang)"; exit 2; }
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g"
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKORVID_FUZZ=ON -DKORVID_TESTS=OFF -DKORVID_BENCH=OFF \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in fuzz/*.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi
cmake --build "$build" -j8 --target "${targets[@]/#/fuzz_}"
status=0
for t in "${targets[@]}"; do
  work="$build/corpus/$t"
  mkdir -p "$work" "$build/crashes/$t"
  seeds=()
  [ -d "fuzz/corpus/$t" ] && seeds=("fuzz/corpus/$t")
  echo "== $t for ${secs}s"
  if ! "$build/fuzz/fuzz_$t" -max_total_time="$secs" -print_final_stats=1 \
       -artifact_prefix="$build/crashes/$t/" "$work" "${seeds[@]}"; then
    echo "== $t FOUND A FAULT (see $build/crashes/$t/)"
    status=1
  fi
done
exit $status

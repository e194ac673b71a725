#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (library instrumented for
# coverage) and runs each for a bounded time over its seed corpus.
#   fuzz/run.sh [seconds-per-target] [target ...]
#   fuzz/run.sh seeds    rewrites the seeds the library makes itself (the
#                        files fuzz/seeds/make_seeds.cpp lists) in place
# KORVID_FUZZ_PARALLEL=1 runs the targets at once, one core each, each
# logging to its build-dir log; KORVID_FUZZ_KEEP_GOING=1 keeps a target
# fuzzing after a fault (each fault input is still saved), so a long run
# reports every finding of its whole time.
# Work corpora and crash files go under the build directory, never into
# the committed seeds.  Not run by CI.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=fuzz
[ "${1:-}" = seeds ] && { mode=seeds; shift; }
secs=${1:-60}
shift || true
build=${KORVID_FUZZ_BUILD:-build-fuzz}
command -v clang++ >/dev/null || { echo "fuzz/run.sh: clang++ not found (apt-get install clang)"; exit 2; }
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g"
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKORVID_FUZZ=ON -DKORVID_TESTS=OFF -DKORVID_BENCH=OFF \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
if [ "$mode" = seeds ]; then
  cmake --build "$build" -j6 --target fuzz_make_seeds
  exec "$build/fuzz/fuzz_make_seeds" fuzz/corpus
fi
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in fuzz/*.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi
cmake --build "$build" -j6 --target "${targets[@]/#/fuzz_}"
keep=()
[ "${KORVID_FUZZ_KEEP_GOING:-0}" = 1 ] && keep=(-fork=1 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1)

fuzz_one() {  # fuzz_one TARGET: 0 when no fault input was written
  local t=$1 work="$build/corpus/$1" crashes="$build/crashes/$1"
  mkdir -p "$work" "$crashes"
  local seeds=()
  [ -d "fuzz/corpus/$t" ] && seeds=("fuzz/corpus/$t")
  echo "== $t for ${secs}s"
  "$build/fuzz/fuzz_$t" -max_total_time="$secs" -print_final_stats=1 "${keep[@]}" \
      -artifact_prefix="$crashes/" "$work" "${seeds[@]}" || true
  if [ -n "$(ls -A "$crashes")" ]; then
    echo "== $t FOUND A FAULT (see $crashes/)"
    return 1
  fi
}

status=0
if [ "${KORVID_FUZZ_PARALLEL:-0}" = 1 ]; then
  pids=()
  for t in "${targets[@]}"; do
    fuzz_one "$t" >"$build/fuzz-$t.log" 2>&1 &
    pids+=($!)
  done
  for i in "${!pids[@]}"; do
    wait "${pids[$i]}" || { echo "== ${targets[$i]} FOUND A FAULT"; status=1; }
  done
else
  for t in "${targets[@]}"; do
    fuzz_one "$t" || status=1
  done
fi
exit $status

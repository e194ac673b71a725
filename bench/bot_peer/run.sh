#!/usr/bin/env bash
# Ray speed on 10^6-triangle meshes, ours beside the peer kernel (Embree 3)
# on the same triangles and rays, interleaved (bench/README.md describes
# the rules).  Installs the peers if missing (scripts/deps.sh peers),
# builds bench_bot_peer in Release and runs it.  No arguments; the
# settings come from the environment:
#   BOTPEER_REPS [3], BOTPEER_TRIS [1048576], BOTPEER_GRID [1024],
#   BOTPEER_RAYS [1000000], BOTPEER_MESHES ["sphere soup"],
#   BOTPEER_THREADS [nproc], BOTPEER_BUDGET [20] seconds per pass of ours,
#   BOTPEER_TOL [1e-6] of the box diagonal, BOTPEER_JOBS [nproc] build jobs,
#   and VIRER_BOT_MINTIE as for any user of the library.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
jobs=${BOTPEER_JOBS:-$(nproc)}
"$here/scripts/deps.sh" peers
build="$here/build/bot-peer"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKORVID_BENCH=ON -DKORVID_TESTS=OFF \
  -DKORVID_EXAMPLES=OFF > "$build.cmake.log" 2>&1 || { cat "$build.cmake.log"; exit 1; }
cmake --build "$build" -j"$jobs" --target bench_bot_peer > "$build.build.log" 2>&1 ||
  { tail -50 "$build.build.log"; exit 1; }
exec "$build/bench/bench_bot_peer"

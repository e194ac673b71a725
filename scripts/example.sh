#!/usr/bin/env bash
# The main job: builds the library and examples/trace_scene (Release) and
# runs it; it stores a small model through the object interface, reads it
# back and prints the partitions of a grid of rays.  Arguments go to the
# program.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/deps.sh"
cmake -S "$here" -B "$here/build/example" -DCMAKE_BUILD_TYPE=Release \
      -DKORVID_TESTS=OFF -DKORVID_BENCH=OFF -DKORVID_EXAMPLES=ON > /dev/null
cmake --build "$here/build/example" -j"$(nproc)" --target trace_scene render_pgm facetize_mesh
exec "$here/build/example/examples/trace_scene" "$@"

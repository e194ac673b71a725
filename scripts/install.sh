#!/usr/bin/env bash
# Builds libkorvid in Release form and installs it (default prefix /usr/local).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
prefix=${1:-/usr/local}
"$here/scripts/deps.sh"
cmake -S "$here" -B "$here/build/release" -DCMAKE_BUILD_TYPE=Release \
      -DKORVID_TESTS=OFF -DKORVID_BENCH=OFF -DCMAKE_INSTALL_PREFIX="$prefix"
cmake --build "$here/build/release" -j"$(nproc)"
cmake --install "$here/build/release"

#!/bin/sh
# The 3dm oracle run: the toolkit's npm package (rhino3dm 8.35.0, installed
# into the build tree) writes six B-reps at archive version 4, our reader
# compares them with what the package reads, and the package checks the
# bodies our writer makes.  Exit 77 (skipped) when node or npm is missing
# or the package cannot be installed.
#   run_oracle.sh <test_nurbs> <work dir>
set -u
bin=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
command -v node >/dev/null 2>&1 || { echo "oracle: node not found, skipped"; exit 77; }
command -v npm >/dev/null 2>&1 || { echo "oracle: npm not found, skipped"; exit 77; }
pkg=$work/node
if [ ! -d "$pkg/node_modules/rhino3dm" ]; then
  mkdir -p "$pkg"
  if ! (cd "$pkg" && timeout 300 npm install --no-audit --no-fund --silent rhino3dm@8.35.0); then
    echo "oracle: npm install rhino3dm@8.35.0 failed, skipped"
    exit 77
  fi
fi
mkdir -p "$work"
rm -f "$work"/rh_* "$work"/ours_*
node "$here/rhino_write.js" "$pkg" "$work" || exit 1
KORVID_3DM_ORACLE_DIR=$work "$bin" --gtest_filter='Oracle3dm.*' || exit 1
node "$here/rhino_check.js" "$pkg" "$work" || exit 1

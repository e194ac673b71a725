#!/usr/bin/env bash
# Installs the Debian packages the build and tests need, only those missing.
# Runs apt-get update only when something has to be installed.
# Optional groups named as arguments add their packages to the build's:
#   peers   the peer tools the benchmarks measure against: the renderer
#           bench/peers/run.sh runs, the mesh ray kernel and the mesh
#           boolean library (benchmarks only; never linked by the library)
#   occt    the geometry kernel the NURBS tests and benchmarks use as a
#           second oracle, with its mesher (skipped when absent; never
#           linked by the library)
set -euo pipefail
pkgs=(cmake g++ make pkg-config binutils libgtest-dev libgmock-dev libbenchmark-dev
      libeigen3-dev liblz4-dev zlib1g-dev)
for group in "$@"; do
  case "$group" in
    peers) pkgs+=(povray libembree-dev libcgal-dev) ;;
    occt) pkgs+=(libocct-modeling-data-dev libocct-foundation-dev
                libocct-modeling-algorithms-dev) ;;
    *) echo "deps: unknown package group '$group'" >&2; exit 2 ;;
  esac
done
missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "deps: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

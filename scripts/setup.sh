#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Kestrava needs.
# This is the only list of them. Quiet and quick when everything is already there.
set -euo pipefail

packages=(
  cmake g++ make
  libgtest-dev libgmock-dev libbenchmark-dev
  libboost-dev libboost-thread-dev libboost-chrono-dev libboost-timer-dev
  libboost-filesystem-dev libboost-serialization-dev
  libsimpleini-dev
  libocct-foundation-dev libocct-modeling-data-dev libocct-modeling-algorithms-dev
  libtbb-dev  # the OpenCASCADE CMake targets link libtbb.so and libtbbmalloc.so by path
  pkg-config libcairo2-dev libfreetype-dev fonts-dejavu-core
  python3-ezdxf
  libgeos-dev  # the loop core's comparison benchmark only
  clang-14 libclang-rt-14-dev  # the fuzz targets (libFuzzer, scripts/fuzz.sh)
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "setup: installing ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

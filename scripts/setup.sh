#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Quorvel needs.
# Quick when everything is there already: apt is only asked when a package is missing.
set -euo pipefail

PACKAGES=(
  # build
  cmake g++ make pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  # Qt Linguist: CMake's Qt6LinguistTools and lrelease, for the Thai translation
  qt6-tools-dev qt6-l10n-tools
  libtiff-dev libsane-dev
  # libdmtx is loaded at run time; its header gives the record layouts
  libdmtx0b libdmtx-dev
  # scanners (the test and pnm backends serve the tests)
  libsane1 sane-utils
  # tests (Pillow is the resampling reference, RapidCheck the random operator runs) and benchmarks
  libgtest-dev librapidcheck-dev libbenchmark-dev python3 python3-pil
  # the window: Thai captions; a virtual display where run.sh finds none
  fonts-thai-tlwg fonts-dejavu-core xvfb xauth
  # libFuzzer targets (scripts/fuzz.sh)
  clang
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: ${missing[*]}" >&2
    echo "Run this script as root (or with sudo) to install them." >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q "${missing[@]}"
fi

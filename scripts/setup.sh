#!/usr/bin/env bash
# Installs what the builds and tests need from Debian's packages; does nothing when all are there.
set -euo pipefail
packages=(
  cmake ninja-build g++ git
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine wine64 xvfb xauth
  googletest libgtest-dev libbenchmark-dev libzydis-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  # Wine's GL and X libraries come in as recommends: keep them.
  apt-get install -y -q "${missing[@]}"
fi

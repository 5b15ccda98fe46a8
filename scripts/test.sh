#!/usr/bin/env bash
# Builds both configurations and runs every test; exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

cmake --preset native >/dev/null
cmake --build --preset native
ctest --preset native

cmake --preset windows >/dev/null
cmake --build --preset windows
source scripts/wine-env.sh
tamrisk_wine_up
ctest --preset windows

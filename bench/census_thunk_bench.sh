#!/usr/bin/env bash
# What the census adds per call under wine, as ratios to a direct call through
# an unpatched pointer timed in the same run: a counted virtual call (main and
# other thread), an import on the main thread in "render" (counted only), an
# import in "tick" and on another thread (through the call-back into the
# caller table), a watched call (through the call-back to the watch); and the
# block and slot writes of an installation. Goals: counted <= +5 ns, call-back
# path <= +60 ns.
# Usage: bench/census_thunk_bench.sh [build folder, default build/windows]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/windows}
[ -f "$build/bench/census_thunk_bench.exe" ] ||
  cmake --build "$build" --target census_thunk_bench
source scripts/wine-env.sh
tamrisk_wine_up
wine "$build/bench/census_thunk_bench.exe" 2>&1 | tr -d '\r'

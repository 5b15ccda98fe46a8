#!/usr/bin/env bash
# The stack sampler's cost to the sampled thread under wine: microseconds held
# suspended per sample (p50, p99) and frames per sample at 1000 and 4000 Hz,
# as ratios to a bare SuspendThread + ResumeThread of the same thread timed in
# the same run. Goal on Windows: under 20 us per sample.
# Usage: bench/sampler_bench.sh [build folder, default build/windows]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/windows}
cmake --build "$build" --target sampler_bench
source scripts/wine-env.sh
tamrisk_wine_up
wine "$build/bench/sampler_bench.exe" 2>&1 | tr -d '\r'

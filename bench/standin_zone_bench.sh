#!/usr/bin/env bash
# What the zone profiler adds to each BeginZone/EndZone pair on the game's main
# thread, measured in the stand-in game under wine in one run: the game times
# the same loop of nested zone pairs (three and four levels down) before the
# plugin loads and after its hooks have been live for the run, and prints
# (time with the plugin - time without) / pairs.
# Usage: bench/standin_zone_bench.sh [build folder, default build/windows] [pairs, default 6000000]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/windows}
pairs=${2:-6000000}
source bench/standin_game.sh
tamrisk_bench_game "$build" zone-bench
# The sample settings: the zone profiler and the reports on, as by default.
cp Tamrisk.ini "$game/Tamrisk.ini"

source scripts/wine-env.sh
tamrisk_wine_up
# Two seconds of game first, so that the hooks are live when the loop runs again.
output=$(cd "$game" && wine amnesiathebunker.exe --seconds 2 --zone-bench "$pairs" 2>&1 | tr -d '\r')
echo "$output" | grep -E '^(zone_bench|standin):' || { echo "$output"; exit 1; }
grep -E 'Hooks live|probe [0-9.]+ ms/s' "$game/Tamrisk.log" | tail -n 2 || true
added=$(echo "$output" | sed -n 's/.*added_ns_per_pair=\([-0-9.]*\).*/\1/p')
echo "zone profiler: ${added} ns added per BeginZone/EndZone pair on the main thread"
rm -rf "$game"

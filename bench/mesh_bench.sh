#!/usr/bin/env bash
# What the GetModelMatrix hook adds to a call of cSubMeshEntity::GetModelMatrix,
# measured in the stand-in game under wine: in one run the game times the same
# loop of slot-9 calls before the plugin loads (unhooked) and after the run
# (hooked, main-thread palettes installed), each beside the plain call of
# GetWorldMatrix it ends in, and prints both.
# Usage: bench/mesh_bench.sh [build folder, default build/windows] [calls, default 2000000]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/windows}
calls=${2:-2000000}
source bench/standin_game.sh
tamrisk_bench_game "$build" mesh-bench

source scripts/wine-env.sh
tamrisk_wine_up
printf '%b' "[Probe]\r\nReportIntervalSeconds=1\r\n[RenderThread]\r\nEnabled=1\r\nOverlapCulling=1\r\n" > "$game/Tamrisk.ini"
output=$(cd "$game" && wine amnesiathebunker.exe --window 1 --startup-ms 700 --seconds 1 --rate 240 --meshes 8 \
         --mesh-bench "$calls" 2>&1 | tr -d '\r')
echo "$output" | grep -E '^mesh_bench:' || { echo "$output"; exit 1; }
grep -a "Mesh animation: palettes" "$game/Tamrisk.log" | tr -d '\r' | head -n 1 || true
base=$(tamrisk_field unhooked_ns "$output")
hooked=$(tamrisk_field hooked_ns "$output")
world_before=$(tamrisk_field world_before_ns "$output")
world_after=$(tamrisk_field world_after_ns "$output")
awk -v h="$hooked" -v b="$base" -v wb="$world_before" -v wa="$world_after" 'BEGIN {
  printf "GetModelMatrix: hooked/unhooked = %.2f (unhooked %.2f ns, hooked %.2f ns); ", h / b, b, h
  printf "GetWorldMatrix after/before = %.2f (the same call, for the noise of the run)\n", wa / wb }'
rm -rf "$game"

#!/usr/bin/env bash
# What the character body hook adds to each vertical step of the player's body,
# measured in the stand-in game under wine: in one run the game times the same
# loop of steps through the step's site before the plugin loads (unhooked) and
# after its hooks have been live for the run, and prints both. Two runs: the
# grace fix alone, and the fix with the probe (a CSV row per step).
# Usage: bench/charbody_bench.sh [build folder, default build/windows] [steps, default 200000]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/windows}
steps=${2:-200000}
source bench/standin_game.sh
tamrisk_bench_game "$build" charbody-bench

source scripts/wine-env.sh
tamrisk_wine_up
measure() {
  local name=$1 ini=$2 output base hooked added
  printf '%b' "[Probe]\r\nReportIntervalSeconds=1\r\n$ini" > "$game/Tamrisk.ini"
  # A second of game first, so that the hooks are live when the loop runs again.
  output=$(cd "$game" && wine amnesiathebunker.exe --startup-ms 700 --seconds 1 --rate 240 --body-bench "$steps" 2>&1 |
           tr -d '\r')
  echo "$output" | grep -E '^body_bench:' || { echo "$output"; exit 1; }
  grep -a "Character body" "$game/Tamrisk.log" | tr -d '\r' | head -n 1 || true
  base=$(tamrisk_field base_ns "$output")
  hooked=$(tamrisk_field hooked_ns "$output")
  added=$(tamrisk_field added_ns_per_step "$output")
  echo "$name: ${added} ns added per vertical step; hooked/unhooked = $(awk -v h="$hooked" -v b="$base" 'BEGIN { printf "%.2f", h / b }') (unhooked ${base} ns in the same run)"
}
measure "fix alone" "[Fixes]\r\nGroundGraceRate=60\r\n"
measure "fix + probe" "CharBody=1\r\n[Fixes]\r\nGroundGraceRate=60\r\n"
rm -rf "$game"

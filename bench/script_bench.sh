#!/usr/bin/env bash
# What the script probe adds to each script Execute (with the Prepare before
# it) and to each call of AngelScript's shared lock, measured in the stand-in
# game under wine: in one run the game times the same loops through the sites
# before the plugin loads (unhooked) and after its hooks have been live for the
# run, and prints both. A second run without the probe shows the noise of the
# measurement itself. Goal: Execute <= 500 ns added.
# Usage: bench/script_bench.sh [build folder, default build/windows] [calls, default 20000]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/windows}
calls=${2:-20000}
source bench/standin_game.sh
tamrisk_bench_game "$build" script-bench

source scripts/wine-env.sh
tamrisk_wine_up
ratio() { awk -v h="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? h / b : 0) }'; }
measure() {
  local name=$1 ini=$2 output
  printf '%b' "[Probe]\r\nReportIntervalSeconds=1\r\n$ini" > "$game/Tamrisk.ini"
  # A second of game first, so that the hooks are live when the loops run again.
  output=$(cd "$game" && wine amnesiathebunker.exe --startup-ms 700 --seconds 1 --script-bench "$calls" 2>&1 |
           tr -d '\r')
  echo "$output" | grep -E '^script_bench:' || { echo "$output"; exit 1; }
  grep -a "Script probe" "$game/Tamrisk.log" | tr -d '\r' | head -n 1 || true
  local eb eh ea lb lh la
  eb=$(tamrisk_field execute_base_ns "$output"); eh=$(tamrisk_field execute_hooked_ns "$output")
  ea=$(tamrisk_field execute_added_ns "$output")
  lb=$(tamrisk_field lock_base_ns "$output"); lh=$(tamrisk_field lock_hooked_ns "$output")
  la=$(tamrisk_field lock_added_ns "$output")
  echo "$name: Execute (with its Prepare) ${ea} ns added per call; hooked/unhooked = $(ratio "$eh" "$eb") (unhooked ${eb} ns in the same run)"
  echo "$name: shared lock ${la} ns added per call; hooked/unhooked = $(ratio "$lh" "$lb") (unhooked ${lb} ns in the same run)"
}
measure "script probe" "Scripts=1\r\n"
measure "no probe" "Scripts=0\r\n"
rm -rf "$game"

#!/usr/bin/env bash
# What the Newton probe adds to a call of an export it times
# (NewtonCollisionRayCast) and of one it only counts (NewtonBodySetVelocity),
# measured in the stand-in game under wine: in one run the game times the same
# loops of calls before the plugin loads (unhooked) and after the run (hooked),
# and prints both. Two runs: without the plugin, whose difference is the
# measurement's own noise, and with it. Goals: timed <= 50 ns, counted <= 10 ns.
# Usage: bench/newton_bench.sh [build folder, default build/windows] [calls, default 2000000]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/windows}
calls=${2:-2000000}
source bench/standin_game.sh
[ -f "$build/standin/Newton.dll" ] || { echo "missing $build/standin/Newton.dll (build amnesiathebunker first)" >&2; exit 1; }
tamrisk_bench_game "$build" newton-bench
cp "$build/standin/Newton.dll" "$game"/

source scripts/wine-env.sh
tamrisk_wine_up
ratio() { awk -v h="$1" -v b="$2" 'BEGIN { printf "%.2f", h / b }'; }
measure() {
  local name=$1 plugin=$2 output
  printf '%b' "[Probe]\r\nReportIntervalSeconds=1\r\n" > "$game/Tamrisk.ini"
  if [ "$plugin" = 1 ]; then cp "$build/Tamrisk.asi" "$game"/; else rm -f "$game/Tamrisk.asi"; fi
  # A second of game first, so that the hooks are live when the loops run again.
  output=$(cd "$game" && wine amnesiathebunker.exe --startup-ms 700 --seconds 1 --newton-bench "$calls" 2>&1 |
           tr -d '\r')
  echo "$output" | grep -E '^newton_bench:' || { echo "$output"; exit 1; }
  if [ "$plugin" = 1 ]; then grep -a "Newton probe: " "$game/Tamrisk.log" | tr -d '\r' | head -n 1 || true; fi
  echo "$name: timed (NewtonCollisionRayCast) $(tamrisk_field timed_added_ns "$output") ns added per call," \
       "hooked/unhooked = $(ratio "$(tamrisk_field timed_hooked_ns "$output")" "$(tamrisk_field timed_base_ns "$output")");" \
       "counted (NewtonBodySetVelocity) $(tamrisk_field counting_added_ns "$output") ns added per call," \
       "hooked/unhooked = $(ratio "$(tamrisk_field counting_hooked_ns "$output")" "$(tamrisk_field counting_base_ns "$output")")"
}
measure "without the plugin" 0
measure "with the Newton probe" 1
rm -rf "$game"

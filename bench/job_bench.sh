#!/usr/bin/env bash
# What the job queue probe adds to a Kick+Wait pair, measured in the stand-in
# game under wine: in one run the game times the same loop of pairs on a
# two-job list (its caller runs the jobs, no worker wakes) before the plugin
# loads (unhooked) and after its hooks have been live for the run. Each time
# it also times, in turns with that loop, the same pairs entering Kick's and
# Wait's bodies directly, which no hook reaches: what the sites take beyond
# their bodies, after less before, is what the hooks add, and the machine's
# drift between the two times cancels. A second run with the probe switched
# off shows the noise of the method.
# Usage: bench/job_bench.sh [build folder, default build/windows] [pairs, default 1000000]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/windows}
pairs=${2:-1000000}
source bench/standin_game.sh
tamrisk_bench_game "$build" job-bench

source scripts/wine-env.sh
tamrisk_wine_up
measure() {
  local name=$1 ini=$2 output base added
  printf '%b' "[Probe]\r\nReportIntervalSeconds=1\r\n$ini" > "$game/Tamrisk.ini"
  # A second of game first, so that the hooks are live when the loop runs again.
  output=$(cd "$game" && wine amnesiathebunker.exe --startup-ms 700 --seconds 1 --job-bench "$pairs" 2>&1 |
           tr -d '\r')
  echo "$output" | grep -E '^job_bench:' || { echo "$output"; exit 1; }
  grep -a "Job queue probe" "$game/Tamrisk.log" | tr -d '\r' | head -n 1 || true
  base=$(tamrisk_field base_ns "$output")
  added=$(tamrisk_field added_ns_per_pair "$output")
  echo "$name: ${added} ns added per Kick+Wait pair; (unhooked + added)/unhooked = $(tamrisk_field ratio "$output") (unhooked ${base} ns in the same run)"
}
measure "probe" "Jobs=1\r\n"
measure "probe off" "Jobs=0\r\n"
rm -rf "$game"

#!/usr/bin/env bash
# What the render job queue's AddJob hook costs a thread other than the render
# thread (it passes the call through after one thread-id compare), and what
# the occlusion-query hook adds to a FetchResults call, measured in the
# stand-in game under wine: in one run the game times the same loops before
# the plugin loads (unhooked) and after its hooks have been live for the run,
# and prints both with their ratio. A second run with both features off shows
# the noise of the method.
# Usage: bench/render_jobs_bench.sh [build folder, default build/windows] [calls, default 4000000]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/windows}
calls=${2:-4000000}
source bench/standin_game.sh
tamrisk_bench_game "$build" render-jobs-bench

source scripts/wine-env.sh
tamrisk_wine_up
measure() {
  local name=$1 ini=$2 output
  printf '%b' "[Probe]\r\nReportIntervalSeconds=1\r\nJobs=0\r\n$ini" > "$game/Tamrisk.ini"
  # The render thread must be running for the job queue to install: a window, and a second of game.
  output=$(cd "$game" && wine amnesiathebunker.exe --window 1 --startup-ms 700 --seconds 1 --queue-bench "$calls" 2>&1 |
           tr -d '\r')
  echo "$output" | grep -E '^queue_bench:' || { echo "$output"; exit 1; }
  grep -a -E "Render thread job queue|Query waits" "$game/Tamrisk.log" | tr -d '\r' || true
  echo "$name: AddJob (another thread's call) $(tamrisk_field add_hooked_ns "$output") ns hooked / $(tamrisk_field add_base_ns "$output") ns unhooked = $(tamrisk_field add_ratio "$output");" \
       "FetchResults $(tamrisk_field fetch_hooked_ns "$output") ns / $(tamrisk_field fetch_base_ns "$output") ns = $(tamrisk_field fetch_ratio "$output")"
}
measure "hooked" "QueryWaits=1\r\n[RenderThread]\r\nEnabled=1\r\nJobs=1\r\n"
measure "features off" "QueryWaits=0\r\n[RenderThread]\r\nEnabled=1\r\nJobs=0\r\n"
rm -rf "$game"

#!/usr/bin/env bash
# Lock-step in the stand-in game under wine: for "off" and each mode, with frames
# faster and slower than a tick, the ticks per second against the nominal rate and
# how far the intervals between tick starts stray from the nominal period (p50/p99),
# and the game's speed: game time over real time for the whole run.
# Usage: bench/lock_step_bench.sh [build folder, default build/windows] [seconds per run, default 5]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/windows}
seconds=${2:-5}
rate=60
source bench/standin_game.sh
tamrisk_bench_game "$build" lockstep-bench
source scripts/wine-env.sh
tamrisk_wine_up


printf '%-9s %-22s %10s %10s %16s %16s %12s\n' mode frames ticks/s nominal "p50 dev (us)" "p99 dev (us)" "game speed"
for mode in off paced unpaced variable; do
  printf '[Probe]\r\nReport=false\r\n[LockStep]\r\nMode=%s\r\nMaxStepMs=100\r\n' "$mode" > "$game/Tamrisk.ini"
  # About 2 ms and about 36 ms of work per frame: faster and slower than a 16.7 ms tick.
  for work in 100 3000; do
    label=$([ $work = 100 ] && echo "fast (~2 ms)" || echo "slow (~36 ms)")
    out=$(cd "$game" && wine amnesiathebunker.exe --startup-ms 600 --seconds "$seconds" --rate $rate --work-us $work | tr -d '\r')
    ticks=$(tamrisk_field ticks "$out"); secs=$(tamrisk_field seconds "$out"); game_secs=$(tamrisk_field game_seconds "$out")
    printf '%-9s %-22s %10.1f %10d %16s %16s %11.1f%%\n' "$mode" "$label" "$(awk -v t="$ticks" -v s="$secs" 'BEGIN {print t / s}')" $rate \
      "$(tamrisk_field tick_dev_p50_us "$out")" "$(tamrisk_field tick_dev_p99_us "$out")" \
      "$(awk -v g="$game_secs" -v s="$secs" 'BEGIN {print 100 * g / s}')"
  done
done
rm -rf "$game"

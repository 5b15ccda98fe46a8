#!/usr/bin/env bash
# The render thread in the stand-in game under wine (real GL on Xvfb, llvmpipe
# without worker threads), frames as fast as they go:
# 1. frame p50 with the render thread off, with whole frames and with the
#    present posted without waiting, for a few tick/draw mixes, beside the ideal
#    frame time max(main side, render side) where the main side is the tick plus
#    what the main thread waits for (RenderAll) and the render side is RenderAll
#    plus the present; achieved over ideal speed-up.
# 2. hand-over cost: the report's overhead per synchronous call with an empty
#    RenderAll, both spins at 100000 us and at the default, per affinity kind,
#    beside a native ring round trip.
# Usage: bench/render_thread_bench.sh [windows build, default build/windows] [native build, default build/native]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/windows}
native=${2:-build/native}
source bench/standin_game.sh
tamrisk_bench_game "$build" render-bench
source scripts/wine-env.sh
tamrisk_wine_up
export LP_NUM_THREADS=0

fast=(--window 1 --startup-ms 700 --limit-fps 0 --rate 100000 --pass-limit 1)

off='[Probe]\r\nReport=false\r\n'
whole='[Probe]\r\nReport=false\r\n[RenderThread]\r\nEnabled=1\r\n'
async='[Probe]\r\nReport=false\r\n[RenderThread]\r\nEnabled=1\r\nAsyncPresent=1\r\n'
async_spin="${async}SpinMicroseconds=100000\\r\\n"

echo "1. frames (us: p50 of the interval between frame ends; tick, RenderAll and present are the run's own means)"
echo "   ideal = max(tick + RenderAll, RenderAll + present): the main thread waits for RenderAll, the present overlaps the next tick"
printf '%-22s %9s %9s | %-37s | %s\n' "" "" "" "async present, default spin" "async present, spins 100000 us"
printf '%-22s %9s %9s | %9s %9s %9s %7s | %9s %9s %7s\n' mix off whole RenderAll ideal frame "ideal/" ideal frame "ideal/"
ideal() {  # run output -> ideal frame time
  awk -v t="$(tamrisk_field tick_us "$1")" -v r="$(tamrisk_field renderall_us "$1")" -v p="$(tamrisk_field present_us "$1")" \
    'BEGIN { m = t + r; s = r + p; printf "%.1f", (m > s ? m : s) }'
}
for mix in "200 8" "500 8" "1000 16" "300 32"; do
  set -- $mix
  args=(--tick-us "$1" --render-gl "$2")
  o=$(tamrisk_run_game "$off" 1500 "${args[@]}")
  w=$(tamrisk_run_game "$whole" 1500 "${args[@]}")
  a=$(tamrisk_run_game "$async" 1500 "${args[@]}")
  s=$(tamrisk_run_game "$async_spin" 1500 "${args[@]}")
  ia=$(ideal "$a"); is=$(ideal "$s")
  fa=$(tamrisk_field frame_p50_us "$a"); fs=$(tamrisk_field frame_p50_us "$s")
  awk -v mix="tick $1 us, $2 quads" -v fo="$(tamrisk_field frame_p50_us "$o")" -v fw="$(tamrisk_field frame_p50_us "$w")" \
      -v ra="$(tamrisk_field renderall_us "$a")" -v fa="$fa" -v ia="$ia" -v fs="$fs" -v is="$is" 'BEGIN {
    printf "%-22s %9.1f %9.1f | %9.1f %9.1f %9.1f %6.1f%% | %9.1f %9.1f %6.1f%%\n", mix, fo, fw, ra, ia, fa,
           100 * ia / fa, is, fs, 100 * is / fs }'
done

echo
echo "2. hand-over: overhead per synchronous call (us), empty RenderAll (\"same\" turns both spins off)"
printf '%-10s %-14s %12s %12s\n' affinity spins overhead/call calls/frame
for affinity in none same cores; do
  for spin in 100000 50; do
    ini="[Probe]\r\nReportIntervalSeconds=1\r\n[RenderThread]\r\nEnabled=1\r\nAffinity=$affinity\r\nSpinMicroseconds=$spin\r\n"
    tamrisk_run_game "$ini" 4000 --linger-ms 1100 >/dev/null
    line=$(tamrisk_fullest_render_window)
    overhead=$(sed -n 's/.*overhead \([-0-9.]*\) over \([0-9.]*\) calls.*/\1 \2/p' <<<"$line")
    awk -v a="$affinity" -v s="$spin" -v o="$overhead" 'BEGIN { split(o, v, " ");
      printf "%-10s %-14s %12.2f %12.2f\n", a, s " us", (v[2] > 0 ? v[1] / v[2] : 0), v[2] }'
  done
done

echo
if [ -x "$native/bench/render_ring_bench" ]; then
  "$native/bench/render_ring_bench" 20000
else
  echo "(build $native's render_ring_bench for the native ring round trip)"
fi
rm -rf "$game"

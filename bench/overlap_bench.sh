#!/usr/bin/env bash
# Split frames in the stand-in game under wine (real GL on Xvfb, llvmpipe
# without worker threads), frames as fast as they go, for the three overlap
# levels (passes after Setup; culling, released at the container update;
# released at the post):
# 1. frame p50 beside the ideal max(tick + time to the release point, render
#    side), where the render side is RenderAll plus the present and the time to
#    the release point is the report's; achieved over ideal speed-up (ideal /
#    frame), with the report's main wait per overlapped frame and the render
#    thread's time to the release point. The render thread off and whole frames
#    with the present posted give the baselines.
# 2. with --mutate: what the guards cost: their waits per frame and their time
#    in ms per frame, beside the same level without mutation.
# Usage: bench/overlap_bench.sh [windows build, default build/windows]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/windows}
source bench/standin_game.sh
tamrisk_bench_game "$build" overlap-bench
source scripts/wine-env.sh
tamrisk_wine_up
export LP_NUM_THREADS=0

fast=(--window 1 --startup-ms 700 --limit-fps 0 --rate 100000 --pass-limit 1 --linger-ms 1100)

head='[Probe]\r\nReportIntervalSeconds=1\r\n[RenderThread]\r\nEnabled=1\r\n'
off='[Probe]\r\nReport=false\r\n'
async="${head}AsyncPresent=1\r\n"
passes="${head}OverlapPasses=1\r\n"
culling="${head}OverlapCulling=1\r\nPatchAnimationCheck=0\r\nMainThreadPalettes=0\r\n"
post="${culling}ReleaseAtPost=1\r\n"

# From a report line: frames handed over, overlapped frames, main wait and time
# to the release point per overlapped frame (us).
overlap_figures() {
  sed -n 's/.*\]: \([0-9]*\) frames handed over.* | overlap: \([0-9]*\) frames released after Setup (main waited \([0-9.]*\) us, the render thread.s RenderAll took \([0-9.]*\) us to get there).*/\1 \2 \3 \4/p' <<<"$1"
}

echo "1. frames (us: p50 of the interval between frame ends; tick, RenderAll and present are the run's own means)"
echo "   ideal = max(tick + time to the release point, RenderAll + present)"
printf '%-20s %-8s %9s %9s %9s %9s %9s %9s %8s %9s\n' mix level frame ideal "ideal/" "off/" "main wait" "to release" overlapped
for mix in "500 8" "1000 16" "2000 32"; do
  set -- $mix
  args=(--tick-us "$1" --render-gl "$2")
  o=$(tamrisk_run_game "$off" 1500 "${args[@]}")
  fo=$(tamrisk_field frame_p50_us "$o")
  for level in async passes culling post; do
    out=$(tamrisk_run_game "${!level}" 1500 "${args[@]}")
    read -r frames overlapped wait release <<<"$(overlap_figures "$(tamrisk_fullest_render_window)")" || true
    awk -v mix="tick $1 us, $2 quads" -v level="$level" -v f="$(tamrisk_field frame_p50_us "$out")" -v fo="$fo" \
        -v t="$(tamrisk_field tick_us "$out")" -v r="$(tamrisk_field renderall_us "$out")" -v p="$(tamrisk_field present_us "$out")" \
        -v w="${wait:-0}" -v rel="${release:-0}" -v n="${overlapped:-0}" -v all="${frames:-0}" 'BEGIN {
      # Without a release point (async present only) the main thread waits for RenderAll.
      to = (level == "async") ? r : rel
      m = t + to; s = r + p; ideal = (m > s ? m : s)
      printf "%-20s %-8s %9.1f %9.1f %8.1f%% %8.2fx %9.1f %9.1f %4d/%-4d\n", mix, level, f, ideal, 100 * ideal / f,
             fo / f, w, to, n, all }'
    unset frames overlapped wait release
  done
done

echo
echo "2. guards under --mutate 8 (tick 1000 us, 16 quads): waits and their ms per frame handed over"
printf '%-8s %-7s %9s %9s %11s %11s %11s %9s\n' level mutate frame "off/" "cont.waits" "OnDraw w." "deletion w." "ms/frame"
o=$(tamrisk_run_game "$off" 1500 --tick-us 1000 --render-gl 16 --mutate 8)
fo=$(tamrisk_field frame_p50_us "$o")
for level in passes culling post; do
  for mutate in 0 8; do
    out=$(tamrisk_run_game "${!level}" 1500 --tick-us 1000 --render-gl 16 --mutate "$mutate")
    line=$(tamrisk_fullest_render_window)
    frames=$(sed -n 's/.*\]: \([0-9]*\) frames handed over.*/\1/p' <<<"$line")
    cw=$(sed -n 's/.*containers: [0-9]* updates, [0-9]* moves held, [0-9]* applied, \([0-9]*\) waits (\([0-9.]*\) ms).*/\1 \2/p' <<<"$line")
    gw=$(sed -n 's/.*GUI: [0-9]* clears moved to OnDraw, \([0-9]*\) OnDraw waits (\([0-9.]*\) ms).*/\1 \2/p' <<<"$line")
    lw=$(sed -n 's/.*lifetime guard: [0-9]* deletions, \([0-9]*\) waited (\([0-9.]*\) ms.*/\1 \2/p' <<<"$line")
    awk -v level="$level" -v mutate="$mutate" -v f="$(tamrisk_field frame_p50_us "$out")" -v fo="$fo" -v n="${frames:-0}" \
        -v cw="${cw:-0 0}" -v gw="${gw:-0 0}" -v lw="${lw:-0 0}" 'BEGIN {
      split(cw, c, " "); split(gw, g, " "); split(lw, l, " ")
      ms = (n > 0) ? (c[2] + g[2] + l[2]) / n : 0
      printf "%-8s %-7s %9.1f %8.2fx %11d %11d %11d %9.4f\n", level, mutate, f, fo / f, c[1], g[1], l[1], ms }'
    echo "         faults: dead $(tamrisk_field faults_dead "$out"), torn $(tamrisk_field faults_torn "$out"), frustum $(tamrisk_field faults_frustum "$out"), order $(tamrisk_field faults_order "$out"), tick state $(tamrisk_field faults_tick_state "$out")"
  done
done
rm -rf "$game"

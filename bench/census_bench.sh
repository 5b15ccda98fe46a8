#!/usr/bin/env bash
# What the virtual-call census adds, measured in the stand-in game under wine:
# 1. per counted virtual call: in one run the game times the same loop of
#    calls through one vtable slot before the plugin loads (the game's own
#    function in the slot) and after the run (the census's thunk in front of
#    it). The same with the census off shows the method's noise.
# 2. frame time: the mean EngineLoop of the plugin's report windows with the
#    census off and on, the game making 1000 virtual calls in each phase of a
#    frame (--vcalls 1000) beside 100 us of work in each leaf zone. Runs take
#    turns (off, on, three times) so that the machine's drift falls on both.
# Usage: bench/census_bench.sh [build folder, default build/windows] [calls, default 20000000] [seconds per run, default 5]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/windows}
calls=${2:-20000000}
seconds=${3:-5}
source bench/standin_game.sh
tamrisk_bench_game "$build" census-bench
source scripts/wine-env.sh
tamrisk_wine_up

off='[Probe]\r\nReportIntervalSeconds=1\r\n'
on="${off}[Census]\r\nEnabled=1\r\n"

echo "1. a counted virtual call (ns per call, the game's own loop before the plugin loads and after the run)"
per_call() {
  local name=$1 ini=$2 output
  printf '%b' "$ini" > "$game/Tamrisk.ini"
  # A second of game first, so that the census's thunks sit in the slots when the loop runs again.
  output=$(cd "$game" && wine amnesiathebunker.exe --startup-ms 700 --seconds 1 --vcall-bench "$calls" 2>&1 | tr -d '\r')
  grep -E '^vcall_bench:' <<<"$output" || { echo "$output"; exit 1; }
  grep -a "Census installed\|Census disabled" "$game/Tamrisk.log" | tr -d '\r' | head -n 1 || true
  echo "   $name: $(tamrisk_field added_ns_per_call "$output") ns added per call; with/without = $(tamrisk_field ratio "$output") (without: $(tamrisk_field base_ns "$output") ns in the same run)"
}
per_call "census on" "$on"
per_call "census off" "$off"

echo
echo "2. frame time with --vcalls 1000 --work-us 100 (ms: per run the median of the report windows' EngineLoop means, the first and last window left out)"
# The median of the windows' "EngineLoop mean X ms" but the first (start-up) and the last (a short one).
engine_loop_median() {
  grep -a -o 'EngineLoop mean [0-9.]*' "$game/Tamrisk.log" | awk '{ v[NR] = $3 } END {
    n = 0; for (i = 2; i < NR; i++) w[++n] = v[i]
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (w[j] < w[i]) { t = w[i]; w[i] = w[j]; w[j] = t }
    printf "%.4f", (n ? (n % 2 ? w[(n + 1) / 2] : (w[n / 2] + w[n / 2 + 1]) / 2) : 0) }'
}
frame_run() {
  local ini=$1 output
  printf '%b' "$ini" > "$game/Tamrisk.ini"
  rm -f "$game/Tamrisk.log"
  output=$(cd "$game" && wine amnesiathebunker.exe --startup-ms 700 --seconds "$seconds" --vcalls 1000 --work-us 100 2>&1 | tr -d '\r')
  grep -q '^standin: seconds=' <<<"$output" || { echo "$output"; exit 1; }
  engine_loop_median
}
# Turns of off and on; the machine is shared, so the least of each side's runs is its figure.
offs=() ons=()
for turn in 1 2 3; do
  offs+=("$(frame_run "$off")")
  ons+=("$(frame_run "$on")")
done
calls_per_frame=$(grep -a -o 'vcalls per tick [0-9]* (+[0-9]* off main), per frame in render [0-9]*' "$game/Tamrisk.log" | tail -n 1 || true)
awk -v offs="${offs[*]}" -v ons="${ons[*]}" 'BEGIN {
  n = split(offs, a, " "); split(ons, b, " "); off = a[1]; on = b[1]
  for (i = 2; i <= n; i++) { if (a[i] < off) off = a[i]; if (b[i] < on) on = b[i] }
  printf "   census off: %s ms; on: %s ms\n", offs, ons
  printf "   least on / least off = %.4f / %.4f = %.4f (goal: at most 1.05); added %.4f ms per frame\n", on, off,
         (off > 0 ? on / off : 0), on - off
}'
[ -z "$calls_per_frame" ] || echo "   the census saw: $calls_per_frame"
rm -rf "$game"

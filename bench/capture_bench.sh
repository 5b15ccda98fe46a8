#!/usr/bin/env bash
# Frame capture's cost per captured frame in the stand-in game under wine: the
# same automatic recording (unpaced lock-step, one tick per frame) run twice, once
# with every session tick hashed and once without capture, and from the frame
# trace's rows the mean frame interval while the session counts ticks. Prints the
# captured frame's interval as a ratio to the uncaptured one, and the difference
# (the read-back and the hash) in ms, for the window size given.
# Usage: bench/capture_bench.sh [build folder, default build/windows] [window size, default 1280x720] [ticks, default 600]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/windows}
size=${2:-1280x720}
ticks=${3:-600}
source bench/standin_game.sh
tamrisk_bench_game "$build" capture-bench
source scripts/wine-env.sh
tamrisk_wine_up

printf 'standin-save 1\nclock=5\nx=1\ny=2\nz=3\nyaw=0.5\npitch=0.25\n' > "$game/start.sav"
folder=$(winepath -w "$game")
seconds=$(awk -v t="$ticks" 'BEGIN {print t / 60}')

# The mean interval_us of the rows of .frames.csv whose session_tick (last column) is 0 or more.
mean_session_interval() {
  tr -d '\r' < "$game/Tamrisk.frames.csv" | awk -F, 'NR > 1 && $NF >= 0 && $3 > 0 { s += $3; n++ } END { if (n) printf "%.1f %d\n", s / n, n; else print "0 0" }'
}

run() {
  printf '[Probe]\r\nFrameTrace=1\r\nReportIntervalSeconds=1\r\n[LockStep]\r\nMode=unpaced\r\n%b[Session]\r\nMode=record\r\nRecording=%s\\run1\r\nAutoLoad=%s\\start.sav\r\nStartDelaySeconds=0\r\nAutoRecordAfterSeconds=0\r\nAutoRecordSeconds=%s\r\nExitDelaySeconds=0\r\n' \
    "$1" "$folder" "$folder" "$seconds" > "$game/Tamrisk.ini"
  rm -f "$game/Tamrisk.frames.csv"
  (cd "$game" && wine amnesiathebunker.exe --startup-ms 300 --window 1 --window-size "$size" --seconds 600 >/dev/null 2>&1)
  mean_session_interval
}

read -r plain plain_n < <(run "")
read -r captured captured_n < <(run '[Capture]\r\nHashEvery=1\r\n')
rows=$(($(wc -l < "$game/Tamrisk.capture.csv") - 1))
printf 'capture_bench: %s window, %d frames without capture, %d with (%d rows)\n' "$size" "$plain_n" "$captured_n" "$rows"
awk -v p="$plain" -v c="$captured" 'BEGIN {
  printf "  frame interval while recording: captured / uncaptured = %.2fx (%.2f ms more per captured frame, over %.2f ms)\n", c / p, (c - p) / 1000, p / 1000 }'
rm -rf "$game"

#!/usr/bin/env bash
# The plugin on a disk that fills up and frees again while the game runs: the
# game folder sits on a small filesystem that a filler file keeps nearly full
# until the middle of the run. Afterwards every report file must hold its header
# and whole rows only (each with the header's column count), the log whole lines
# only, and the log must name the report files that lost rows.
# Usage: full_disk_test.sh GAME.exe SDL2.dll Tamrisk.asi   (wine set up by the caller; glew32.dll beside SDL2.dll)
set -euo pipefail
exe=$1 sdl=$2 plugin=$3
glew=$(dirname "$sdl")/glew32.dll
skip=77

disk=$(mktemp -d /tmp/tamrisk-full-disk.XXXXXX)
cleanup() {
  umount "$disk" 2>/dev/null || true
  rmdir "$disk" 2>/dev/null || true
}
trap cleanup EXIT
# What fits: the game, its DLL, the plugin, and a little room for the files.
needed_kb=$(( ($(stat -c %s "$exe") + $(stat -c %s "$sdl") + $(stat -c %s "$glew") + $(stat -c %s "$plugin")) / 1024 + 256 ))
if ! mount -t tmpfs -o size=${needed_kb}k tmpfs "$disk" 2>/dev/null; then
  echo "cannot mount a small filesystem here (needs root); skipped"
  exit $skip
fi
cp "$exe" "$disk/amnesiathebunker.exe"
cp "$sdl" "$glew" "$plugin" "$disk/"
printf '[Probe]\r\nFrameTrace=1\r\nReportIntervalSeconds=1\r\n' >"$disk/Tamrisk.ini"
# Fill the disk, then give back three pages: the log's first lines and a few
# short rows fit, a window of zone rows does not.
dd if=/dev/zero of="$disk/filler" bs=4k 2>/dev/null || true
truncate -s -12k "$disk/filler"

(cd "$disk" && wine amnesiathebunker.exe --seconds 7 --deep-zones 30 >"$disk.out" 2>&1) &
game=$!
sleep 3.5
rm -f "$disk/filler"  # space again: later windows are written whole
wait $game || { echo "the game failed:"; cat "$disk.out"; rm -f "$disk.out"; exit 1; }
rm -f "$disk.out"

status=0
fail() { echo "FAIL: $*"; status=1; }

log="$disk/Tamrisk.log"
[ -s "$log" ] || fail "no log"
# Every line whole: one time stamp and level at its start, CR LF at its end.
bad=$(LC_ALL=C grep -a -v -E $'^\\[[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}\\] \\[(DEBUG|INFO|WARN|ERROR)\\] .*\r$' "$log" || true)
[ -z "$bad" ] || fail "torn log lines: $bad"
LC_ALL=C grep -a -q -E '\] \[[A-Z]+\] .*\[[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:.]+\] \[' "$log" && fail "two lines glued together"
grep -a -q -E '\[WARN\] Report file Tamrisk\.[a-z.]+: cannot write \(.+\); rows of window [0-9]+ dropped' "$log" ||
  fail "no report file warning in the log"
for file in zones.csv tracked.csv windows.csv frames.csv; do
  warnings=$(grep -a -c "\[WARN\] Report file Tamrisk.$file: cannot write" "$log" || true)
  [ "$warnings" -le 1 ] || fail "$file warned $warnings times"
done

for file in zones.csv tracked.csv windows.csv frames.csv; do
  path="$disk/Tamrisk.$file"
  [ -s "$path" ] || { fail "$file is empty"; continue; }
  # Whole rows: a header first, then rows with its column count, each ended by a line feed.
  [ "$(tail -c 1 "$path" | od -An -c | tr -d ' ')" = '\n' ] || fail "$file ends inside a row"
  awk -F, -v file="$file" 'NR == 1 { if ($1 != "window") { print "FAIL: " file " has no header"; bad = 1 } n = NF; next }
       NF != n { print "FAIL: " file " row " NR " has " NF " columns, the header " n; bad = 1 }
       { windows[$1] = 1 }
       END { if (bad) exit 1 }' "$path" || status=1
done
# Rows came back once there was room again.
last=$(tail -n 1 "$disk/Tamrisk.windows.csv" | cut -d, -f1)
[ "${last:-0}" -ge 5 ] || fail "windows.csv ends at window ${last:-none}"
grep -a -E 'Report file|Hooks live' "$log" | tr -d '\r'
[ $status = 0 ] && echo "whole lines and rows only"
exit $status

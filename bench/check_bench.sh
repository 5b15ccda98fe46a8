#!/usr/bin/env bash
# How long tamrisk-check takes on the stand-in game's executable (every site of
# every feature, the type information, the imports), against reading the same
# file bare, both timed in the same run: the median of N runs each.
# Usage: bench/check_bench.sh [native build folder, default build/bench-release] [runs, default 30]
# The folder is configured as an optimised tree without sanitizers when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench-release}
runs=${2:-30}
exe=build/windows/standin/amnesiathebunker.exe
[ -f "$exe" ] || { echo "build the windows tree first (the stand-in game: $exe)"; exit 1; }
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAMRISK_SANITIZE=OFF >/dev/null
fi
cmake --build "$build" --target tamrisk-check >/dev/null

# Median wall time of a command in microseconds over $runs runs.
median_us() {
  local times=()
  for ((i = 0; i < runs; ++i)); do
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null || [ $? -le 1 ]
    end=$(date +%s%N)
    times+=($(((end - start) / 1000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$((runs / 2 + 1))p"
}

check_us=$(median_us "$build/tamrisk-check" "$exe")
json_us=$(median_us "$build/tamrisk-check" --json "$exe")
read_us=$(median_us cat "$exe")
size=$(stat -c %s "$exe")
echo "tamrisk-check on the stand-in executable ($size bytes), median of $runs runs:"
echo "  table: ${check_us} us, json: ${json_us} us (goal < 50000 us)"
echo "  reading the file bare (cat): ${read_us} us"
awk -v c="$check_us" -v j="$json_us" -v r="$read_us" \
  'BEGIN { printf "  check / bare read: %.2fx (table), %.2fx (json)\n", c / r, j / r }'

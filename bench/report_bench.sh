#!/usr/bin/env bash
# tamrisk-report on a synthetic one-hour run at 144 frames/s (about 520,000
# rows of Tamrisk.frames.csv, 720 report windows of zones): the tool's time to
# write the page (goal < 2 s) as a ratio to reading and copying the same bytes
# bare (cat into a file), and the page's time in headless Chromium from
# navigation to its charts drawn (goal < 3 s) as a ratio to a minimal page's
# in the same browser. Medians of a few runs each, the baseline timed in turn.
# Usage: bench/report_bench.sh [Release build folder, default build/bench-release]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench-release}
runs=5
[ -f "$build/CMakeCache.txt" ] ||
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAMRISK_SANITIZE=OFF >/dev/null
cmake --build "$build" --target tamrisk-report report_synthetic_run >/dev/null

work=$(mktemp -d /tmp/tamrisk-report-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/run"
"$build/bench/report_synthetic_run" "$work/run"
ls -l "$work"/run/Tamrisk.*.csv | awk '{ bytes += $5 } END { printf "report files: %.1f MB\n", bytes / 1e6 }'

seconds() {  # the wall time of a command, in seconds
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo $(( (end - start) / 1000 )) | awk '{ print $1 / 1e6 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a / b }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

copy_bytes() { cat "$work"/run/Tamrisk.*.csv >"$work/copy"; }
tool=() base=()
copy_bytes  # warms the page cache for both
for _ in $(seq $runs); do
  base+=("$(seconds copy_bytes)")
  tool+=("$(seconds "$build/tamrisk-report" "$work/run" --output "$work/report.html")")
done
tool_s=$(printf '%s\n' "${tool[@]}" | median)
base_s=$(printf '%s\n' "${base[@]}" | median)
stat -c %s "$work/report.html" | awk '{ printf "page: %.1f MB\n", $1 / 1e6 }'
printf 'tamrisk-report: %.3f s (goal < 2 s); reading and copying the same bytes: %.3f s; ratio %s\n' \
  "$tool_s" "$base_s" "$(ratio "$tool_s" "$base_s")"

# The page in Chromium: navigation to charts drawn, against a page that only says it is ready.
cat >"$work/minimal.html" <<'HTML'
<!DOCTYPE html><html><head><meta charset="utf-8"><title>minimal</title></head><body><p>minimal</p>
<script>window.tamriskReport = {ready: false};
requestAnimationFrame(() => setTimeout(() => { tamriskReport.readyMs = performance.now(); tamriskReport.ready = true; }, 0));
</script></body></html>
HTML
open_ms() {
  PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 node tests/tools/report/check_report_page.mjs --web tools/report/web \
    --page "$1" --timing | sed -n 's/.*"readyMs":\([0-9.]*\).*/\1/p'
}
page=() minimal=()
for _ in $(seq 3); do
  minimal+=("$(open_ms "$work/minimal.html")")
  page+=("$(open_ms "$work/report.html")")
done
page_ms=$(printf '%s\n' "${page[@]}" | median)
minimal_ms=$(printf '%s\n' "${minimal[@]}" | median)
printf 'page open to charts drawn: %.0f ms (goal < 3000 ms); minimal page: %.0f ms; ratio %s\n' \
  "$page_ms" "$minimal_ms" "$(ratio "$page_ms" "$minimal_ms")"

#!/usr/bin/env bash
# The report page of a stand-in game run, made and read as a user would: the
# game runs with the plugin (frame trace on, 1 s report windows), the Windows
# tamrisk-report.exe writes the page from the game folder, and headless
# Chromium opens it (check_report_page.mjs): no console error, no request,
# every chart drawn, no warning about the current version's files, and the
# frame count and average FPS shown are those of Tamrisk.frames.csv; then the
# same for the run compared with itself. The screenshots stay in OUT_DIR
# (report.png, compare.png).
# Usage: report_page_test.sh GAME.exe Tamrisk.asi tamrisk-report.exe OUT_DIR
# (wine set up by the caller, as scripts/test.sh does; else it is set up here)
set -euo pipefail
exe=$1 plugin=$2 tool=$3 out=$4
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
if [ -z "${WINEPREFIX:-}" ] || [ -z "${DISPLAY:-}" ]; then
  source "$repo/scripts/wine-env.sh"
  tamrisk_wine_up
fi

game=$(mktemp -d /tmp/tamrisk-report-page.XXXXXX)
trap 'rm -rf "$game"' EXIT
cp "$exe" "$game/amnesiathebunker.exe"
cp "$(dirname "$exe")"/*.dll "$plugin" "$game/"
sed -e 's/^ReportIntervalSeconds=.*/ReportIntervalSeconds=1/' -e 's/^FrameTrace=.*/FrameTrace=true/' \
  "$repo/Tamrisk.ini" >"$game/Tamrisk.ini"

(cd "$game" && wine amnesiathebunker.exe --seconds 4 --work-us 150 >game.out 2>&1) ||
  { echo "the game failed:"; cat "$game/game.out"; exit 1; }
[ -s "$game/Tamrisk.frames.csv" ] || { echo "no frames file"; cat "$game/Tamrisk.log"; exit 1; }

written=$(cd "$game" && wine "$tool" . 2>"$game/report.err" | tr -d '\r') ||
  { echo "tamrisk-report.exe failed:"; cat "$game/report.err"; exit 1; }
echo "tamrisk-report.exe wrote $written"
[ -s "$game/Tamrisk.report.html" ] || { echo "no page in the game folder"; exit 1; }

mkdir -p "$out"
PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 node "$repo/tests/tools/report/check_report_page.mjs" \
  --web "$repo/tools/report/web" --page "$game/Tamrisk.report.html" --frames "$game/Tamrisk.frames.csv" \
  --screenshot "$out/report.png" --min-charts 7 --no-warnings
echo "screenshot: $out/report.png"

# The run against itself: the comparison's page, its overlays and both runs' charts.
(cd "$game" && wine "$tool" --compare . . >/dev/null 2>"$game/report.err") ||
  { echo "tamrisk-report.exe --compare failed:"; cat "$game/report.err"; exit 1; }
PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 node "$repo/tests/tools/report/check_report_page.mjs" \
  --web "$repo/tools/report/web" --page "$game/Tamrisk.compare.html" --frames "$game/Tamrisk.frames.csv" \
  --screenshot "$out/compare.png" --min-charts 10 --no-warnings

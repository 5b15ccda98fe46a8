#!/usr/bin/env bash
# Builds the plugin and the stand-in game, runs the game with the plugin beside it,
# then shows the log the plugin wrote and the files it left, and writes the run's
# report page (tamrisk-report.exe).
# Arguments go to the stand-in game (default: --seconds 7 --work-us 150; see standin/README.md).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset windows >/dev/null
cmake --build --preset windows --target Tamrisk amnesiathebunker tamrisk-report

game=build/game
rm -rf "$game" && mkdir -p "$game"
cp build/windows/standin/amnesiathebunker.exe build/windows/standin/SDL2.dll build/windows/standin/glew32.dll \
  build/windows/Tamrisk.asi "$game"/
# The sample settings, with short report windows and the frame trace on for the demonstration.
sed -e 's/^ReportIntervalSeconds=.*/ReportIntervalSeconds=2/' -e 's/^FrameTrace=.*/FrameTrace=true/' \
  Tamrisk.ini > "$game/Tamrisk.ini"

[ $# -gt 0 ] || set -- --seconds 7 --work-us 150
source scripts/wine-env.sh
tamrisk_wine_up
(cd "$game" && wine amnesiathebunker.exe "$@")
echo
echo "== $game/Tamrisk.log"
cat "$game/Tamrisk.log"
echo
echo "== files beside the plugin ($game)"
ls -l "$game"

echo
echo "== report page"
report_tool=$(pwd)/build/windows/tamrisk-report.exe
(cd "$game" && wine "$report_tool" . >/dev/null)
echo "$(pwd)/$game/Tamrisk.report.html"

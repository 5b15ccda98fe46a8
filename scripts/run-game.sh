#!/usr/bin/env bash
# Builds the plugin and the stand-in game, runs the game with the plugin beside it,
# then shows the log the plugin wrote and the files it left.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset windows >/dev/null
cmake --build --preset windows

game=build/game
rm -rf "$game" && mkdir -p "$game"
cp build/windows/standin/amnesiathebunker.exe build/windows/standin/SDL2.dll build/windows/Tamrisk.asi "$game"/
[ -f "$game/Tamrisk.ini" ] || cp Tamrisk.ini "$game"/

source scripts/wine-env.sh
tamrisk_wine_up
(cd "$game" && wine amnesiathebunker.exe "$@")
echo "== $game/Tamrisk.log"
cat "$game/Tamrisk.log"
echo "== files beside the plugin"
ls -l "$game"

# Sourced by the stand-in benchmarks: a throwaway game folder with the stand-in
# game, its SDL2.dll and the plugin from a build folder.
# tamrisk_bench_game BUILD NAME: sets $game to the new folder.
tamrisk_bench_game() {
  local build=$1 name=$2 file
  for file in standin/amnesiathebunker.exe standin/SDL2.dll Tamrisk.asi; do
    [ -f "$build/$file" ] || { echo "missing $build/$file (build Tamrisk, amnesiathebunker and SDL2 first)" >&2; exit 1; }
  done
  game=$(mktemp -d "/tmp/tamrisk-$name.XXXXXX")
  cp "$build/standin/amnesiathebunker.exe" "$build/standin/SDL2.dll" "$build/Tamrisk.asi" "$game"/
}

# Sourced by the stand-in benchmarks: a throwaway game folder with the stand-in
# game, its SDL2.dll and glew32.dll and the plugin from a build folder.
# tamrisk_bench_game BUILD NAME: sets $game to the new folder.
tamrisk_bench_game() {
  local build=$1 name=$2 file
  for file in standin/amnesiathebunker.exe standin/SDL2.dll standin/glew32.dll Tamrisk.asi; do
    [ -f "$build/$file" ] || { echo "missing $build/$file (build Tamrisk, amnesiathebunker and SDL2 first)" >&2; exit 1; }
  done
  game=$(mktemp -d "/tmp/tamrisk-$name.XXXXXX")
  cp "$build/standin/amnesiathebunker.exe" "$build/standin/SDL2.dll" "$build/standin/glew32.dll" "$build/Tamrisk.asi" "$game"/
}

# tamrisk_run_game INI FRAMES ARGUMENTS...: writes INI (printf %b escapes) as
# $game's Tamrisk.ini and runs the game for FRAMES frames with the caller's
# "${fast[@]}" options and ARGUMENTS under wine; prints its output without CRs.
tamrisk_run_game() {
  printf '%b' "$1" > "$game/Tamrisk.ini"
  local frames=$2
  shift 2
  (cd "$game" && wine amnesiathebunker.exe "${fast[@]}" --frames "$frames" "$@" 2>/dev/null | tr -d '\r')
}

# tamrisk_field KEY TEXT: the number after " KEY=" in the game's summary line.
tamrisk_field() { sed -n "s/.* $1=\([-0-9.]*\).*/\1/p" <<<"$2"; }

# tamrisk_fullest_render_window: the render thread's report line (in $game's
# log) of the window with the most frames handed over, not a short one at an end.
tamrisk_fullest_render_window() {
  grep -a "render thread \[render\]" "$game/Tamrisk.log" | tr -d '\r' |
    awk '{ n = $0; sub(/.*\]: /, "", n); n += 0; if (n > best) { best = n; line = $0 } } END { print line }'
}

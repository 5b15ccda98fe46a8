# Sourced by the scripts that run Windows programs: a virtual display and a
# throwaway, warmed-up wine prefix for this run, both torn down on exit.
tamrisk_wine_up() {
  local display
  for display in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ] || break
  done
  Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 </dev/null &
  TAMRISK_XVFB_PID=$!
  export DISPLAY=":$display"
  for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done

  export WINEPREFIX
  WINEPREFIX=$(mktemp -d /tmp/tamrisk-wine.XXXXXX)
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  # The server must start after DISPLAY is set; warming the prefix up front keeps
  # each later process start short and keeps wine's services off our pipes.
  wineserver -p
  wineboot -i >/dev/null 2>&1 </dev/null
  # Keeps wine's desktop process up between the test programs' windows.
  x86_64-w64-mingw32-gcc -O2 -mwindows -municode -o "$WINEPREFIX/desktop_keeper.exe" \
    "$(dirname "${BASH_SOURCE[0]}")/wine_desktop_keeper.c"
  wine "$WINEPREFIX/desktop_keeper.exe" "Z:$WINEPREFIX/desktop_keeper.ready" >/dev/null 2>&1 </dev/null &
  for _ in $(seq 1 300); do [ -e "$WINEPREFIX/desktop_keeper.ready" ] && break; sleep 0.1; done
  trap tamrisk_wine_down EXIT
}

tamrisk_wine_down() {
  wineserver -k >/dev/null 2>&1 || true
  kill "$TAMRISK_XVFB_PID" >/dev/null 2>&1 || true
  [ -n "${WINEPREFIX:-}" ] && rm -rf "$WINEPREFIX"
}

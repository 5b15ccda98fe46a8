#pragma once
// Whether another program's window is in front: the stand-in SDL's focus and
// the game's count of ticks behind another window both ask it.
#include <windows.h>

namespace standin_sdl {

// True when the foreground window belongs to another process; false with no
// foreground window at all (a display without a window manager).
inline bool AnotherProcessInFront() {
  const HWND front = GetForegroundWindow();
  if (!front) return false;
  DWORD process = 0;
  GetWindowThreadProcessId(front, &process);
  return process != 0 && process != GetCurrentProcessId();
}

}  // namespace standin_sdl

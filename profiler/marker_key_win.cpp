/*
 * Turns F9 presses into marker increments on the shared frame trace, from a background thread that
 * runs until the process ends.
 */
#include <windows.h>

#include <atomic>

#include "core/log.h"
#include "profiler/frame_trace_install.h"
#include "profiler/profiler_api.h"

namespace tamrisk {
namespace {

std::atomic<bool> g_markerKeyThreadStarted{false};

bool ThisProcessHasFocus() {
  const HWND foreground = GetForegroundWindow();
  if (foreground == nullptr) return false;
  DWORD processId = 0;
  GetWindowThreadProcessId(foreground, &processId);
  return processId == GetCurrentProcessId();
}

// Polls F9 every 50 ms; one marker per press, only while the game has focus.
DWORD WINAPI MarkerKeyThread(void*) {
  bool wasDown = false;
  for (;;) {
    Sleep(50);
    const bool down = (GetAsyncKeyState(VK_F9) & 0x8000) != 0;
    // Fires on the press edge: F9 held for 200 ms spans about four polls but counts once. Since
    // wasDown follows the key even when a press is refused, a key already held when focus arrives
    // adds no marker.
    if (down && !wasDown && TheFrameTrace().MarkerKeyAllowed() && ThisProcessHasFocus()) {
      const uint32_t marker = TheFrameTrace().IncrementMarker();
      LogLine(kInfo, L"Marker " + std::to_wstring(marker) + L" (F9)");
    }
    wasDown = down;
  }
}

}  // namespace

void StartMarkerKeyThread() {
  if (g_markerKeyThreadStarted.exchange(true)) return;
  if (HANDLE thread = CreateThread(nullptr, 0, &MarkerKeyThread, nullptr, 0, nullptr)) CloseHandle(thread);
}

}  // namespace tamrisk

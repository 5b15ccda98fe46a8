/*
 * A background thread keeps flipping the page protection of two game functions until the stopping
 * call raises a shared flag and joins it.
 */
#include "standin/protection_toggler.h"

#include <windows.h>

#include <atomic>

#include "standin/image/game_symbols.h"

namespace standin {
namespace {

std::atomic<bool> g_stop{false};
HANDLE g_thread = nullptr;

DWORD WINAPI TogglePages(void*) {
  void* const sites[] = {reinterpret_cast<void*>(game_BeginZone), reinterpret_cast<void*>(game_EndZone)};
  // Tested only between full rounds, so the thread's last change to each site is back to
  // execute-read.
  while (!g_stop.load()) {
    for (void* site : sites) {
      DWORD old = 0;
      // Mostly execute-read, as an installer restores it after its own write.
      VirtualProtect(site, 1, PAGE_EXECUTE_READWRITE, &old);
      for (int i = 0; i < 4; ++i) VirtualProtect(site, 1, PAGE_EXECUTE_READ, &old);
    }
  }
  return 0;
}

}  // namespace

void StartProtectionToggler() { g_thread = CreateThread(nullptr, 0, TogglePages, nullptr, 0, nullptr); }

void StopProtectionToggler() {
  // Null without a start, after a failed one or after an earlier stop: nothing to join.
  if (g_thread == nullptr) return;
  g_stop = true;
  WaitForSingleObject(g_thread, INFINITE);
  CloseHandle(g_thread);
  g_thread = nullptr;
}

}  // namespace standin

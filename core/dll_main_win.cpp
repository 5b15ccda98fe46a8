#include <windows.h>

#include "core/init_thread.h"

// The loader holds its lock here: start the initialisation thread and return at once.
extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    DisableThreadLibraryCalls(module);
    HANDLE thread = CreateThread(nullptr, 0, tamrisk::InitThread, module, 0, nullptr);
    if (thread) CloseHandle(thread);
  }
  return TRUE;
}

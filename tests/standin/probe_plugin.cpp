// A minimal ASI plugin for the stand-in's loader tests: announces itself and
// starts a thread that never ends, as plugins' background threads do.
#include <windows.h>

namespace {

DWORD WINAPI RunForever(void*) {
  for (;;) Sleep(10);
}

void Announce() {
  static const char kLine[] = "probe: attached\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), kLine, sizeof(kLine) - 1, &written, nullptr);
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, void*) {
  if (reason == DLL_PROCESS_ATTACH) {
    Announce();
    if (HANDLE thread = CreateThread(nullptr, 0, RunForever, nullptr, 0, nullptr)) CloseHandle(thread);
  }
  return TRUE;
}

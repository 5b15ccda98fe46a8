// A minimal ASI plugin for the stand-in's loader tests: announces itself,
// names the SDL2.dll exports it cannot look up (the ones a render thread
// needs, and a few the game itself imports) and starts a thread that never
// ends, as plugins' background threads do.
#include <windows.h>

namespace {

DWORD WINAPI RunForever(void*) {
  for (;;) Sleep(10);
}

void Write(const char* text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, lstrlenA(text), &written, nullptr);
}

void ReportMissingSdlExports() {
  static const char* const kNames[] = {
      "SDL_GL_MakeCurrent", "SDL_GL_GetCurrentWindow", "SDL_GL_GetCurrentContext", "SDL_GL_CreateContext",
      "SDL_GL_SetAttribute", "SDL_GL_GetAttribute",     "SDL_GetError",             "SDL_GL_SwapWindow",
      "SDL_GL_DeleteContext", "SDL_CreateWindow",       "SDL_GetWindowFlags",       "SDL_PollEvent",
      "SDL_SetHint",          "SDL_GetTicks",           "StandinSDL_GetSwapCount",
  };
  const HMODULE sdl = GetModuleHandleW(L"SDL2.dll");
  if (!sdl) return Write("probe: SDL2.dll not loaded\n");
  for (const char* name : kNames) {
    if (GetProcAddress(sdl, name)) continue;
    Write("probe: SDL2.dll lacks ");
    Write(name);
    Write("\n");
  }
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, void*) {
  if (reason == DLL_PROCESS_ATTACH) {
    Write("probe: attached\n");
    ReportMissingSdlExports();
    if (HANDLE thread = CreateThread(nullptr, 0, RunForever, nullptr, 0, nullptr)) CloseHandle(thread);
  }
  return TRUE;
}

// The hooks on SDL2.dll's swap and context deletion, and the report line.
#include <windows.h>

#include "core/log.h"
#include "host/hook_installer.h"
#include "present/dxgi_present.h"
#include "present/present_path_win.h"
#include "present/rtss_reader_win.h"
#include "profiler/clock.h"
#include "profiler/window_reports.h"

namespace tamrisk {
namespace {

using SdlCall = void (*)(void* argument);

SdlCall g_swapWindow = nullptr;     // the game's SDL_GL_SwapWindow, through the trampoline
SdlCall g_deleteContext = nullptr;  // the game's SDL_GL_DeleteContext
PresentPath* g_path = nullptr;
PresentCounters g_previous;  // the reporter's copy from the last window

void PassOn(void* window) { g_swapWindow(window); }

void LogPresentLine(int level, std::string_view line) { LogNarrow(level, line); }

void SwapWindowReplacement(void* window) { g_path->Swap(window); }

// Real SDL 2 hands out the HGLRC itself as SDL_GLContext.
void DeleteContextReplacement(void* context) {
  g_path->ContextDeleted(context);
  g_deleteContext(context);
}

void PresentReport(const WindowReportArgs&) {
  const PresentCounters now = g_path->Read();
  LogNarrow(kInfo, PresentReportLine(now, g_previous, TscHz()));
  g_previous = now;
}

}  // namespace

bool InstallDxgiPresent(bool preferMemoryObject, std::wstring& reason) {
  HMODULE sdl = GetModuleHandleW(L"SDL2.dll");
  void* swap = sdl ? reinterpret_cast<void*>(GetProcAddress(sdl, "SDL_GL_SwapWindow")) : nullptr;
  void* remove = sdl ? reinterpret_cast<void*>(GetProcAddress(sdl, "SDL_GL_DeleteContext")) : nullptr;
  if (swap == nullptr || remove == nullptr) {
    reason = L"SDL2.dll's SDL_GL_SwapWindow or SDL_GL_DeleteContext not found";
    return false;
  }
  if (!HookInit(reason)) return false;

  PresentPathOptions options;
  options.preferMemoryObject = preferMemoryObject;
  options.passOn = PassOn;
  options.log = LogPresentLine;
  options.readRtss = ReadRtssSharedMemory;
  // Never destroyed: the hooks stay until the process ends, and Direct3D
  // objects must not be released from the loader's exit path.
  g_path = new PresentPath(options);

  if (!CreateHook(swap, reinterpret_cast<void*>(SwapWindowReplacement), reinterpret_cast<void**>(&g_swapWindow),
                  L"SDL_GL_SwapWindow", reason))
    return false;
  if (!CreateHook(remove, reinterpret_cast<void*>(DeleteContextReplacement),
                  reinterpret_cast<void**>(&g_deleteContext), L"SDL_GL_DeleteContext", reason)) {
    // The swap hook exists and goes live with the others; it must only pass on.
    g_path->StayOnGl();
    return false;
  }
  SetWindowReport(WindowReportSlot::kDxgiPresent, PresentReport);
  return true;
}

PresentCounters ReadPresentCounters() { return g_path != nullptr ? g_path->Read() : PresentCounters{}; }

}  // namespace tamrisk

// Scripted keys in the running game: events go into SDL's queue through the
// game's own SDL2.dll, on the main thread at the end of a recorded tick.
#include <windows.h>

#include "session/focus_override.h"
#include "session/scripted_keys.h"

namespace tamrisk {
namespace {

using PushEventFunction = int (*)(void* event);
using WindowIdFunction = uint32_t (*)(void* window);
using TicksFunction = uint32_t (*)();

class SdlKeyEventSink : public KeyEventSink {
 public:
  SdlKeyEventSink(PushEventFunction push, WindowIdFunction windowId, TicksFunction ticks)
      : push_(push), windowId_(windowId), ticks_(ticks) {}
  uint32_t Timestamp() override { return ticks_(); }
  uint32_t WindowId() override {
    void* window = RememberedGameWindow();
    return window != nullptr ? windowId_(window) : 0;
  }
  // SDL copies the event into its queue; its result is not needed.
  void Push(const SdlEventBytes& event) override {
    alignas(8) SdlEventBytes copy = event;
    push_(copy.data());
  }

 private:
  PushEventFunction push_;
  WindowIdFunction windowId_;
  TicksFunction ticks_;
};

// Built once at installation and kept for the process.
std::vector<KeyInterval> g_intervals;
SdlKeyEventSink* g_sink = nullptr;
ScriptedKeyPlayer* g_player = nullptr;

template <typename Function>
Function Export(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

bool PrepareScriptedKeys(std::wstring_view text, std::wstring& reason) {
  if (!ParseAutoRecordInput(text, g_intervals, reason)) return false;
  const HMODULE sdl = GetModuleHandleW(L"SDL2.dll");
  const auto push = sdl ? Export<PushEventFunction>(sdl, "SDL_PushEvent") : nullptr;
  const auto windowId = sdl ? Export<WindowIdFunction>(sdl, "SDL_GetWindowID") : nullptr;
  const auto ticks = sdl ? Export<TicksFunction>(sdl, "SDL_GetTicks") : nullptr;
  if (push == nullptr || windowId == nullptr || ticks == nullptr) {
    reason = L"AutoRecordInput: SDL2.dll exports not found";
    return false;
  }
  g_sink = new SdlKeyEventSink(push, windowId, ticks);
  g_player = new ScriptedKeyPlayer(g_intervals, *g_sink);
  return true;
}

ScriptedKeys* SessionScriptedKeys() { return g_player; }

}  // namespace tamrisk

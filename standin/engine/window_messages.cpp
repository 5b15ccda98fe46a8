/*
 * Replaces the game window's procedure with one that handles kPresentMessage itself and passes
 * other messages to the procedure that was there before. HookGameWindow has to succeed first;
 * until then SendPresentMessage sends nothing.
 */
#include "standin/engine/window_messages.h"

#include <windows.h>

#include "standin/engine/run_state.h"
#include "standin/sdl2/sdl_api.h"

namespace standin {
namespace {

constexpr UINT kPresentMessage = WM_APP + 0x61;
constexpr int kUploadSlot = 20;

HWND g_window = nullptr;
WNDPROC g_sdlProcedure = nullptr;
Graphics* g_graphics = nullptr;

LRESULT CALLBACK GameWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kPresentMessage) return CallWindowProcW(g_sdlProcedure, window, message, wParam, lParam);
  RunState& run = CurrentRun();
  // fetch_add returns the old count, so the first message handled gives 1, which slot 20 gets as
  // its argument when presentSends is 2.
  const std::uint64_t handled = run.counters.messages.fetch_add(1, std::memory_order_relaxed) + 1;
  if (run.options.presentSends == 2) {
    using Slot = void (*)(Graphics*, std::uint32_t);
    reinterpret_cast<Slot>(g_graphics->vtable[kUploadSlot])(g_graphics, static_cast<std::uint32_t>(handled));
  }
  return 0;
}

}  // namespace

void HookGameWindow(Graphics& graphics) {
  SDL_SysWMinfo info{};
  if (!SDL_GetWindowWMInfo(static_cast<SDL_Window*>(graphics.window), &info)) return;
  g_graphics = &graphics;
  g_window = static_cast<HWND>(info.info.win.window);
  g_sdlProcedure = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(g_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&GameWindowProcedure)));
}

void SendPresentMessage(std::uint64_t value) {
  // SendMessageW returns after the procedure has handled the message, so the caller goes on only
  // once that work is done.
  if (g_window) SendMessageW(g_window, kPresentMessage, static_cast<WPARAM>(value), 0);
}

}  // namespace standin

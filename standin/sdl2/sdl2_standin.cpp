// A stand-in for the game's SDL2.dll: windows and GL contexts are bookkeeping
// with the rules the game and a plugin rely on (a context is current on at
// most one thread; a shared context can be created while one is current),
// backed by a real window and WGL contexts when the STANDIN_WINDOW hint is set.
// With a real window an SDL_GLContext is the WGL context handle (HGLRC), as
// SDL 2 on Windows returns it; without one it is the bookkeeping record.
// Two more hints make context creation or moves fail, the way drivers refuse them.
#include <windows.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <unordered_map>

#include "standin/sdl2/foreground.h"
#include "standin/sdl2/sdl_api.h"
#include "standin/sdl2/wgl_window.h"

struct SDL_Window {
  std::uint32_t id;
  std::uint32_t flags;
  std::atomic<std::uint64_t> swaps{0};
  DWORD creatorThread = GetCurrentThreadId();
  HWND hwnd = nullptr;  // real window only
  HDC dc = nullptr;
};

namespace {

struct Context {
  SDL_Window* window;
  Context* sharesWith;
  HGLRC wgl = nullptr;  // real window only
  std::atomic<DWORD> currentThread{0};

  SDL_GLContext Handle() { return wgl ? static_cast<SDL_GLContext>(wgl) : this; }
};

constexpr int kAttributeCount = 32;
std::atomic<int> g_attributes[kAttributeCount];
std::atomic<bool> g_realWindows{false};
std::atomic<bool> g_failSharedContext{false};
std::atomic<bool> g_failOffthreadCurrent{false};
std::atomic<bool> g_unfocused{false};
std::atomic<std::uint32_t> g_nextWindowId{1};
std::atomic<SDL_Window*> g_focusWindow{nullptr};
ULONGLONG g_initTicks = GetTickCount64();
std::mutex g_eventLock;
std::deque<SDL_Event> g_events;
std::mutex g_contextLock;
// The contexts not yet deleted, by handle. A deleted context's record stays
// (another thread may still refer to it), but its handle no longer finds it:
// WGL may give the same HGLRC to a later context.
std::unordered_map<SDL_GLContext, Context*> g_contexts;

thread_local const char* t_error = "";
thread_local SDL_Window* t_currentWindow = nullptr;
thread_local Context* t_currentContext = nullptr;

int Fail(const char* message) {
  t_error = message;
  return -1;
}

// The context whose objects context uses: the first of its sharing chain.
const Context* ShareRoot(const Context* context) {
  while (context->sharesWith) context = context->sharesWith;
  return context;
}

// The live context an SDL_GLContext names; null for none or an unknown handle.
Context* ContextOf(SDL_GLContext handle) {
  if (!handle) return nullptr;
  std::lock_guard<std::mutex> lock(g_contextLock);
  const auto found = g_contexts.find(handle);
  return found != g_contexts.end() ? found->second : nullptr;
}

bool IsHintOn(const char* value) { return std::strcmp(value, "1") == 0; }

// Real windows by handle, for their window procedure.
std::mutex g_windowLock;
std::unordered_map<HWND, SDL_Window*> g_windows;

SDL_Window* WindowOf(HWND hwnd) {
  std::lock_guard<std::mutex> lock(g_windowLock);
  const auto found = g_windows.find(hwnd);
  return found != g_windows.end() ? found->second : nullptr;
}

// A real window has lost the focus to another program when that program's
// window is in front.
bool LostFocus(const SDL_Window* window) { return window && window->hwnd && standin_sdl::AnotherProcessInFront(); }

// With the STANDIN_UNFOCUSED hint every window is put away: hidden, minimized, no focus.
constexpr std::uint32_t kFocusFlags = SDL_WINDOW_INPUT_FOCUS | SDL_WINDOW_MOUSE_FOCUS;
std::uint32_t PutAway(std::uint32_t flags) {
  return (flags & ~(SDL_WINDOW_SHOWN | kFocusFlags)) | SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED;
}

// SDL 2's scancode and keycode of a virtual key (letters, digits, space,
// return, escape, F1 to F12); false for the others, which are not passed on.
bool SdlKey(WPARAM key, std::int32_t& scancode, std::int32_t& keycode) {
  constexpr std::int32_t kScancodeMask = 0x40000000;
  if (key >= 'A' && key <= 'Z') {
    scancode = 4 + static_cast<std::int32_t>(key - 'A');
    keycode = static_cast<std::int32_t>('a' + (key - 'A'));
  } else if (key >= '1' && key <= '9') {
    scancode = 30 + static_cast<std::int32_t>(key - '1');
    keycode = static_cast<std::int32_t>(key);
  } else if (key == '0') {
    scancode = 39, keycode = '0';
  } else if (key == VK_SPACE) {
    scancode = 44, keycode = ' ';
  } else if (key == VK_RETURN) {
    scancode = 40, keycode = '\r';
  } else if (key == VK_ESCAPE) {
    scancode = 41, keycode = 27;
  } else if (key >= VK_F1 && key <= VK_F12) {
    scancode = 58 + static_cast<std::int32_t>(key - VK_F1);
    keycode = scancode | kScancodeMask;
  } else {
    return false;
  }
  return true;
}

void PushEvent(const SDL_Event& event) {
  std::lock_guard<std::mutex> lock(g_eventLock);
  g_events.push_back(event);
}

// Key messages of a real window become SDL key events, as SDL's own window
// procedure makes them.
LRESULT CALLBACK SdlWindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
  const bool up = message == WM_KEYUP || message == WM_SYSKEYUP;
  SDL_Event event{};
  if ((down || up) && SdlKey(wParam, event.key.keysym.scancode, event.key.keysym.sym)) {
    const SDL_Window* window = WindowOf(hwnd);
    event.key.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.timestamp = SDL_GetTicks();
    event.key.windowID = window ? window->id : 0;
    event.key.state = down ? 1 : 0;
    event.key.repeat = down && (lParam & (1 << 30)) ? 1 : 0;
    PushEvent(event);
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Releases this thread's current context (if any) and makes context current.
int SwitchCurrent(SDL_Window* window, Context* context) {
  SDL_Window* target = window ? window : context ? context->window : nullptr;
  if (context && g_failOffthreadCurrent.load() && target && target->creatorThread != GetCurrentThreadId())
    return Fail("wglMakeCurrent() failed: the window belongs to another thread (STANDIN_FAIL_OFFTHREAD_CURRENT)");
  if (context) {
    DWORD expected = 0;
    const DWORD self = GetCurrentThreadId();
    if (!context->currentThread.compare_exchange_strong(expected, self) && expected != self)
      return Fail("wglMakeCurrent(): The requested resource is in use.");
  }
  if (context && context->wgl && !wglMakeCurrent(window ? window->dc : context->window->dc, context->wgl)) {
    context->currentThread.store(0);
    return Fail("wglMakeCurrent() failed");
  }
  if (!context && t_currentContext && t_currentContext->wgl) wglMakeCurrent(nullptr, nullptr);
  if (t_currentContext && t_currentContext != context) t_currentContext->currentThread.store(0);
  t_currentWindow = context ? window : nullptr;
  t_currentContext = context;
  return 0;
}

}  // namespace

STANDIN_SDL_API int SDL_SetHint(const char* name, const char* value) {
  if (!name || !value) return 0;
  if (std::strcmp(name, kStandinWindowHint) == 0) g_realWindows.store(IsHintOn(value));
  if (std::strcmp(name, kStandinFailSharedContextHint) == 0) g_failSharedContext.store(IsHintOn(value));
  if (std::strcmp(name, kStandinFailOffthreadCurrentHint) == 0) g_failOffthreadCurrent.store(IsHintOn(value));
  if (std::strcmp(name, kStandinUnfocusedHint) == 0) g_unfocused.store(IsHintOn(value));
  return 1;
}

STANDIN_SDL_API int SDL_Init(std::uint32_t) { return 0; }
STANDIN_SDL_API void SDL_Quit() {}
STANDIN_SDL_API const char* SDL_GetError() { return t_error; }
STANDIN_SDL_API std::uint32_t SDL_GetTicks() { return static_cast<std::uint32_t>(GetTickCount64() - g_initTicks); }
STANDIN_SDL_API void SDL_Delay(std::uint32_t ms) { Sleep(ms); }

STANDIN_SDL_API SDL_Window* SDL_CreateWindow(const char*, int, int, int w, int h, std::uint32_t flags) {
  SDL_Window* window = new SDL_Window{g_nextWindowId++, flags | SDL_WINDOW_SHOWN | SDL_WINDOW_INPUT_FOCUS | SDL_WINDOW_MOUSE_FOCUS};
  if (g_realWindows.load() && !standin_sdl::OpenGlWindow(w, h, window->hwnd, window->dc, SdlWindowProcedure)) {
    delete window;
    return Fail("Could not create a GL window"), nullptr;
  }
  if (window->hwnd) {
    std::lock_guard<std::mutex> lock(g_windowLock);
    g_windows[window->hwnd] = window;
  }
  SDL_Window* none = nullptr;
  g_focusWindow.compare_exchange_strong(none, window);
  return window;
}

STANDIN_SDL_API void SDL_DestroyWindow(SDL_Window* window) {
  SDL_Window* expected = window;
  g_focusWindow.compare_exchange_strong(expected, nullptr);
  // Not freed: a plugin thread may still hold the pointer while the process ends.
}

STANDIN_SDL_API std::uint32_t SDL_GetWindowID(SDL_Window* window) { return window ? window->id : 0; }
STANDIN_SDL_API std::uint32_t SDL_GetWindowFlags(SDL_Window* window) {
  if (!window) return 0;
  if (g_unfocused.load()) return PutAway(window->flags);
  return LostFocus(window) ? window->flags & ~kFocusFlags : window->flags;
}

STANDIN_SDL_API SDL_Window* SDL_GetMouseFocus() {
  SDL_Window* window = g_focusWindow.load();
  return g_unfocused.load() || LostFocus(window) ? nullptr : window;
}

STANDIN_SDL_API SDL_Window* SDL_GetKeyboardFocus() {
  SDL_Window* window = g_focusWindow.load();
  return g_unfocused.load() || LostFocus(window) ? nullptr : window;
}

STANDIN_SDL_API int SDL_GetWindowWMInfo(SDL_Window* window, SDL_SysWMinfo* info) {
  if (!window || !info) return Fail("Invalid window"), 0;
  if (!window->hwnd) return Fail("Window has no system handle"), 0;
  info->subsystem = SDL_SYSWM_WINDOWS;
  info->info.win.window = window->hwnd;
  info->info.win.hdc = window->dc;
  info->info.win.hinstance = GetModuleHandleW(nullptr);
  return 1;
}

STANDIN_SDL_API int SDL_PollEvent(SDL_Event* event) {
  standin_sdl::PumpMessages();
  std::lock_guard<std::mutex> lock(g_eventLock);
  if (g_events.empty()) return 0;
  if (event) *event = g_events.front();
  g_events.pop_front();
  return 1;
}

STANDIN_SDL_API int SDL_PushEvent(SDL_Event* event) {
  if (!event) return Fail("Parameter 'event' is invalid");
  PushEvent(*event);
  return 1;
}

STANDIN_SDL_API int SDL_GL_SetAttribute(int attribute, int value) {
  if (attribute < 0 || attribute >= kAttributeCount) return Fail("Unknown OpenGL attribute");
  g_attributes[attribute].store(value);
  return 0;
}

STANDIN_SDL_API int SDL_GL_GetAttribute(int attribute, int* value) {
  if (!value || attribute < 0 || attribute >= kAttributeCount) return Fail("Unknown OpenGL attribute");
  *value = g_attributes[attribute].load();
  return 0;
}

STANDIN_SDL_API SDL_GLContext SDL_GL_CreateContext(SDL_Window* window) {
  if (!window) return Fail("Invalid window"), nullptr;
  const bool share = g_attributes[SDL_GL_SHARE_WITH_CURRENT_CONTEXT].load() != 0;
  if (share && t_currentContext && g_failSharedContext.load())
    return Fail("wglShareLists() failed: the driver refuses to share (STANDIN_FAIL_SHARED_CONTEXT)"), nullptr;
  Context* context = new Context{window, share ? t_currentContext : nullptr};
  if (window->dc) {
    context->wgl = wglCreateContext(window->dc);
    if (!context->wgl) return Fail("wglCreateContext() failed"), nullptr;
    if (context->sharesWith && context->sharesWith->wgl && !wglShareLists(context->sharesWith->wgl, context->wgl))
      return Fail("wglShareLists() failed"), nullptr;
  }
  {
    std::lock_guard<std::mutex> lock(g_contextLock);
    g_contexts[context->Handle()] = context;
  }
  if (SwitchCurrent(window, context) != 0) return nullptr;
  return context->Handle();
}

STANDIN_SDL_API int SDL_GL_MakeCurrent(SDL_Window* window, SDL_GLContext context) {
  if (!context) return SwitchCurrent(window, nullptr);
  Context* known = ContextOf(context);
  if (!known) return Fail("wglMakeCurrent() failed: not a GL context of this SDL");
  return SwitchCurrent(window, known);
}

STANDIN_SDL_API SDL_Window* SDL_GL_GetCurrentWindow() { return t_currentWindow; }
STANDIN_SDL_API SDL_GLContext SDL_GL_GetCurrentContext() {
  return t_currentContext ? t_currentContext->Handle() : nullptr;
}

STANDIN_SDL_API void SDL_GL_DeleteContext(SDL_GLContext context) {
  Context* doomed = ContextOf(context);
  if (!doomed) return;
  if (doomed == t_currentContext) SwitchCurrent(nullptr, nullptr);
  {
    std::lock_guard<std::mutex> lock(g_contextLock);
    g_contexts.erase(doomed->Handle());
  }
  if (doomed->wgl) wglDeleteContext(doomed->wgl);
  // Not freed, like the windows: another thread may still refer to it.
}

STANDIN_SDL_API void SDL_GL_SwapWindow(SDL_Window* window) {
  if (!window) return;
  if (window->dc) SwapBuffers(window->dc);
  window->swaps.fetch_add(1);
}

STANDIN_SDL_API std::uint64_t StandinSDL_GetSwapCount(SDL_Window* window) { return window ? window->swaps.load() : 0; }

STANDIN_SDL_API int StandinSDL_GL_CurrentSharesWith(SDL_GLContext context) {
  const HGLRC current = wglGetCurrentContext();
  const Context* asked = ContextOf(context);
  if (!asked || !current) return 0;
  const Context* candidate = ContextOf(current);
  return candidate && ShareRoot(candidate) == ShareRoot(asked) ? 1 : 0;
}

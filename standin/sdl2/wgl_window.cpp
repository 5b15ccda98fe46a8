/*
 * Opens a visible window whose device context carries an OpenGL pixel format, and dispatches the
 * calling thread's queued messages without waiting for new ones.
 */
#include "standin/sdl2/wgl_window.h"

namespace standin_sdl {
namespace {

constexpr wchar_t kClassName[] = L"StandinSdlWindow";

// The static initializer runs on the first call, and its result, failure included, answers the
// later ones. CS_OWNDC gives each window a private device context, so the pixel format set on it
// stays in place between uses.
bool RegisterWindowClass(WNDPROC procedure) {
  static const bool registered = [procedure] {
    WNDCLASSW windowClass{};
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClassName;
    return RegisterClassW(&windowClass) != 0;
  }();
  return registered;
}

}  // namespace

bool OpenGlWindow(int w, int h, HWND& window, HDC& dc, WNDPROC procedure) {
  if (!RegisterWindowClass(procedure)) return false;
  window = CreateWindowExW(0, kClassName, L"Amnesia: The Bunker", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, w, h, nullptr,
                           nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!window) return false;
  dc = GetDC(window);
  PIXELFORMATDESCRIPTOR format{};
  format.nSize = sizeof(format);
  format.nVersion = 1;
  format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  format.iPixelType = PFD_TYPE_RGBA;
  format.cColorBits = 32;
  format.cDepthBits = 24;
  format.cStencilBits = 8;
  // ChoosePixelFormat returns the nearest match, which may differ from the request, or 0 on
  // failure.
  const int chosen = ChoosePixelFormat(dc, &format);
  return chosen != 0 && SetPixelFormat(dc, chosen, &format);
}

void PumpMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace standin_sdl

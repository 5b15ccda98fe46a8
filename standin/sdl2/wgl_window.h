#pragma once
// A real window with an OpenGL pixel format and WGL contexts on it, for runs
// that want GL (under Xvfb in tests).
#include <windows.h>

namespace standin_sdl {

// A visible window sized w x h with a double-buffered RGBA pixel format; its
// device context in dc. Its messages go to procedure (the first window's
// procedure serves all). False when any step fails.
bool OpenGlWindow(int w, int h, HWND& window, HDC& dc, WNDPROC procedure = DefWindowProcW);

// Handles the pending messages of the calling thread's windows.
void PumpMessages();

}  // namespace standin_sdl

#pragma once
// hpl::cLowLevelGraphicsSDL: the window, the GL context and the present.
#include "standin/engine/engine_objects.h"

namespace standin {

// Opens the window and makes the game's context current on this thread; with
// realWindow, an actual window and OpenGL context.
void OpenGraphics(Graphics& graphics, bool realWindow);

// The frame's draw calls (a clear) when there is a real GL context.
void DrawFrame(Graphics& graphics, unsigned long long frame);
void CloseGraphics(Graphics& graphics);

// Calls the graphics object's present slot through its vtable (slot 61), so a
// replaced slot is honoured.
void PresentThroughVtable(Graphics& graphics);

// Frames that reached SDL2.dll's SDL_GL_SwapWindow.
unsigned long long SdlSwapCount(const Graphics& graphics);

}  // namespace standin

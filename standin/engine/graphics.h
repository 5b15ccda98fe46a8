#pragma once
// hpl::cLowLevelGraphicsSDL: the window, the GL context, the present and the
// slots the loop calls through the object's vtable (so a replaced slot is
// honoured): 5 sets the clear colour, 10 asks the largest texture size, 20
// uploads a texture, 61 presents, 62 does the PostRender GL work.
#include <cstdint>

#include "standin/engine/engine_objects.h"
#include "standin/options.h"

namespace standin {

// Opens the window and makes the game's context current on this thread; with
// --window 1 an actual window and OpenGL context, and the textures the frame
// draws. Sets the SDL hints the options ask for first.
void OpenGraphics(Graphics& graphics, const Options& options);
void CloseGraphics(Graphics& graphics);

// A tick's calls into the graphics object (main thread): slot 10 every tick,
// slot 5 once for every --main-gl-every frames (framesDrawn: frames so far).
void CallTickGraphicsSlots(Graphics& graphics, std::uint64_t framesDrawn);

// Calls the graphics object's present slot through its vtable (slot 61).
void PresentThroughVtable(Graphics& graphics);

// Frames that reached SDL2.dll's SDL_GL_SwapWindow.
unsigned long long SdlSwapCount(const Graphics& graphics);

}  // namespace standin

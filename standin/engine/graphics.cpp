#include "standin/engine/graphics.h"

#include <windows.h>
#include <GL/gl.h>

#include "standin/engine/run_state.h"
#include "standin/engine/synthetic_work.h"
#include "standin/sdl2/sdl_api.h"

namespace standin {

constexpr int kPresentSlot = 61;

void OpenGraphics(Graphics& graphics, bool realWindow) {
  SDL_SetHint(kStandinWindowHint, realWindow ? "1" : "0");
  SDL_Init(SDL_INIT_VIDEO);
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
  SDL_Window* window = SDL_CreateWindow("Amnesia: The Bunker", 0, 0, 1280, 720, SDL_WINDOW_OPENGL);
  graphics.window = window;
  graphics.context = SDL_GL_CreateContext(window);
  SDL_GL_MakeCurrent(window, graphics.context);
  graphics.gl = realWindow && graphics.context && glGetString(GL_VERSION) != nullptr;
}

void DrawFrame(Graphics& graphics, unsigned long long frame) {
  if (!graphics.gl) return;
  const float shade = static_cast<float>(frame % 64) / 64.0f;
  glClearColor(shade, 0.2f, 1.0f - shade, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void CloseGraphics(Graphics& graphics) {
  SDL_GL_DeleteContext(graphics.context);
  SDL_DestroyWindow(static_cast<SDL_Window*>(graphics.window));
  SDL_Quit();
}

void PresentThroughVtable(Graphics& graphics) {
  using Slot = void (*)(Graphics*);
  reinterpret_cast<Slot>(graphics.vtable[kPresentSlot])(&graphics);
}

unsigned long long SdlSwapCount(const Graphics& graphics) {
  return StandinSDL_GetSwapCount(static_cast<SDL_Window*>(graphics.window));
}

}  // namespace standin

// Slot 61: the present, through the game's import of SDL_GL_SwapWindow.
extern "C" void game_Graphics_SwapBuffers(standin::Graphics* graphics) {
  standin::CurrentRun().counters.presents.fetch_add(1, std::memory_order_relaxed);
  SDL_GL_SwapWindow(static_cast<SDL_Window*>(graphics->window));
}

// Slot 62: GL work of its own that must run where the context is current.
extern "C" void game_Graphics_FlushRendering(standin::Graphics* graphics) {
  if (graphics->gl) glFlush();
  standin::DoSyntheticWork(standin::CurrentRun().options.workMicros);
}

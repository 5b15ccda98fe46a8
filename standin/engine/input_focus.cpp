/*
 * Turns SDL's view of the window into the low-level input's focus and pause bytes, which can
 * differ.
 */
#include "standin/engine/input_focus.h"

#include "standin/engine/run_state.h"
#include "standin/sdl2/sdl_api.h"

namespace standin {

bool CheckInputFocus(Engine& engine) {
  SDL_Window* window = static_cast<SDL_Window*>(engine.graphics->window);
  const std::uint32_t flags = SDL_GetWindowFlags(window);
  const bool shown = (flags & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) == 0;
  // SDL's mouse focus follows the pointer, so a pointer outside the window can end focus too.
  const bool focused = shown && (flags & SDL_WINDOW_INPUT_FOCUS) != 0 && SDL_GetKeyboardFocus() == window &&
                       SDL_GetMouseFocus() == window;
  LowLevelInput& input = *engine.input->lowLevel;
  input.focused = focused ? 1 : 0;
  // An open menu pauses the input too: the recorder and the playback wait.
  const bool menuOpen = CurrentGameObject()->debugHandler->paused != 0;
  // With focus and an open menu, this is 1 while the function still returns true.
  input.recorderPaused = focused && !menuOpen ? 0 : 1;
  if (!focused) CurrentRun().counters.unfocusedTicks += 1;
  return focused;
}

}  // namespace standin

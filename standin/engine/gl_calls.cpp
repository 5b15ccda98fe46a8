#include "standin/engine/gl_calls.h"

#include <windows.h>

#include "standin/engine/run_state.h"
#include "standin/sdl2/sdl_api.h"

namespace standin {
namespace {

HGLRC g_gameWgl = nullptr;
SDL_GLContext g_gameSdl = nullptr;
// The last context this thread found sharing the game's objects: asking SDL
// once per context and thread is enough.
thread_local HGLRC t_sharing = nullptr;

bool Shares(HGLRC current) {
  if (current == t_sharing) return true;
  if (!StandinSDL_GL_CurrentSharesWith(g_gameSdl)) return false;
  t_sharing = current;
  return true;
}

}  // namespace

void SetGameGlContext(void* sdlContext) {
  g_gameSdl = sdlContext;
  g_gameWgl = wglGetCurrentContext();
}

void NoteGlCall(GlContext need) {
  const HGLRC current = wglGetCurrentContext();
  if (current && current == g_gameWgl) return;
  if (need == GlContext::kSharing && current && Shares(current)) return;
  CurrentRun().counters.wrongContextGl.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace standin

/*
 * Opens the game's window and GL context through SDL and provides the functions behind several
 * slots of the graphics vtable. The tick and the present call their slots through the table, so a
 * replaced entry receives the call. OpenGraphics comes first: it sets graphics.gl, which the slot
 * functions test before they touch GL. CallTickGraphicsSlots leaves its colour in g_clearColor,
 * where slot 5 checks what it was passed.
 */
#include "standin/engine/graphics.h"

#include <windows.h>
#include <GL/gl.h>

#include <cstring>

#include "standin/engine/frame_stats.h"
#include "standin/engine/gl_calls.h"
#include "standin/engine/present_gl_state.h"
#include "standin/engine/run_state.h"
#include "standin/engine/scene_render.h"
#include "standin/engine/synthetic_work.h"
#include "standin/engine/texture_uploads.h"
#include "standin/engine/window_messages.h"
#include "standin/sdl2/sdl_api.h"

namespace standin {
namespace {

constexpr int kClearColorSlot = 5;
constexpr int kMaxTextureSizeSlot = 10;
constexpr int kPresentSlot = 61;

// The colour the tick passes to slot 5, for the slot to check (main thread).
float g_clearColor[4] = {};
// Starts at the largest value so that frame 0 does not count as already handled.
std::uint64_t g_lastFrameWithClearColor = ~0ull;

const char* Hint(bool on) { return on ? "1" : "0"; }

template <typename Slot>
Slot SlotOf(const Graphics& graphics, int index) {
  // The compiler cannot check this cast: Slot must match the signature of the function in that
  // entry. The entry is read anew at each call.
  return reinterpret_cast<Slot>(graphics.vtable[index]);
}

}  // namespace

void OpenGraphics(Graphics& graphics, const Options& options) {
  // The hints go in before the SDL calls whose behaviour they choose.
  SDL_SetHint(kStandinWindowHint, Hint(options.window));
  SDL_SetHint(kStandinFailSharedContextHint, Hint(options.failSharedContext));
  SDL_SetHint(kStandinFailOffthreadCurrentHint, Hint(options.failOffthreadCurrent));
  SDL_Init(SDL_INIT_VIDEO);
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
  SDL_Window* window = SDL_CreateWindow("Amnesia: The Bunker", 0, 0, options.windowWidth, options.windowHeight,
                                        SDL_WINDOW_OPENGL);
  graphics.window = window;
  graphics.context = SDL_GL_CreateContext(window);
  // The context must be current before SetGameGlContext, which records whatever WGL context the
  // thread has at that moment.
  SDL_GL_MakeCurrent(window, graphics.context);
  SetGameGlContext(graphics.context);
  // The tests run from left to right, so without a window or a context no GL call is made and gl
  // is false.
  graphics.gl = options.window && graphics.context && Gl(GlContext::kGame, glGetString, GL_VERSION) != nullptr;
  if (options.window) HookGameWindow(graphics);
  if (!graphics.gl) return;
  if (options.renderGl > 0) CreateSceneTextures();
  CreateUploadTextures(options.uploads, options.presentSends == 2);
}

void CloseGraphics(Graphics& graphics) {
  // The context goes before the window it was made for, and SDL itself last.
  SDL_GL_DeleteContext(graphics.context);
  SDL_DestroyWindow(static_cast<SDL_Window*>(graphics.window));
  SDL_Quit();
}

void CallTickGraphicsSlots(Graphics& graphics, std::uint64_t framesDrawn) {
  SlotOf<int (*)(Graphics*)>(graphics, kMaxTextureSizeSlot)(&graphics);
  const int every = CurrentRun().options.mainGlEvery;
  // With mainGlEvery at 3, frames 0, 3 and 6 set a colour. The last test stops a second tick at
  // the same frame count from setting it again.
  if (every <= 0 || framesDrawn % every != 0 || framesDrawn == g_lastFrameWithClearColor) return;
  g_lastFrameWithClearColor = framesDrawn;
  // Frame 16 gives 0.25, so red is 0.25 and blue 0.75; the cycle repeats after 64 frames.
  const float shade = static_cast<float>(framesDrawn % 64) / 64.0f;
  const float colour[4] = {shade, 0.2f, 1.0f - shade, 1.0f};
  // Stored before the call, because slot 5 compares its arguments with it during the call.
  std::memcpy(g_clearColor, colour, sizeof colour);
  SlotOf<void (*)(Graphics*, float, float, float, float)>(graphics, kClearColorSlot)(&graphics, colour[0], colour[1],
                                                                                     colour[2], colour[3]);
}

void PresentThroughVtable(Graphics& graphics) { SlotOf<void (*)(Graphics*)>(graphics, kPresentSlot)(&graphics); }

unsigned long long SdlSwapCount(const Graphics& graphics) {
  return StandinSDL_GetSwapCount(static_cast<SDL_Window*>(graphics.window));
}

}  // namespace standin

using namespace standin;

// Slot 5: state of the game's context; the tick's colour comes in xmm1 to xmm3
// and on the stack.
extern "C" void game_Graphics_SetClearColor(Graphics* graphics, float red, float green, float blue, float alpha) {
  const float colour[4] = {red, green, blue, alpha};
  // A comparison of bytes is enough, since the same floats should arrive unchanged; one differing
  // bit counts as a bad argument.
  if (std::memcmp(colour, g_clearColor, sizeof colour) != 0)
    CurrentRun().counters.badArguments.fetch_add(1, std::memory_order_relaxed);
  if (graphics->gl) Gl(GlContext::kGame, glClearColor, red, green, blue, alpha);
}

// Slot 10: a query that is right on any context sharing the game's.
extern "C" int game_Graphics_GetMaxTextureSize(Graphics* graphics) {
  // Stays 0 as the result when there is no GL.
  GLint size = 0;
  if (graphics->gl) Gl(GlContext::kSharing, glGetIntegerv, GL_MAX_TEXTURE_SIZE, &size);
  return size;
}

// Slot 20: an upload, right on any context sharing the game's.
extern "C" void game_Graphics_UploadTexture(Graphics* graphics, std::uint32_t value) {
  if (graphics->gl) UploadMessageTexture(value);
}

// Slot 61: the present, through the game's import of SDL_GL_SwapWindow; with
// --present-sends it first sends the game's window a message.
extern "C" void game_Graphics_SwapBuffers(Graphics* graphics) {
  // Runs until the function returns, so the message and the GL state check count towards the
  // present time too.
  TimedScope timed(CurrentStageTimes().present);
  RunState& run = CurrentRun();
  // fetch_add returns the old count, so the first present is number 1.
  const std::uint64_t present = run.counters.presents.fetch_add(1, std::memory_order_relaxed) + 1;
  if (run.options.presentSends > 0) SendPresentMessage(present);
  // The swap does not go through Gl(), so its context is checked here by hand.
  if (graphics->gl) NoteGlCall(GlContext::kGame);
  // Decided once, so that the state set before the swap and the check after it come as a pair.
  const bool offDefaults = graphics->gl && run.options.presentGlState;
  if (offDefaults) SetPresentGlState();
  SDL_GL_SwapWindow(static_cast<SDL_Window*>(graphics->window));
  if (offDefaults) CheckPresentGlState();
}

// Slot 62: the PostRender GL work, which must run where the game's context is current.
extern "C" void game_Graphics_FlushRendering(Graphics* graphics) {
  if (graphics->gl) Gl(GlContext::kGame, glFlush);
  // Runs without GL as well, so the frame costs this time in either case.
  DoSyntheticWork(CurrentRun().options.workMicros);
}

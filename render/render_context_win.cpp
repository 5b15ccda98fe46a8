// The game's GL context on the move: the first frame that finds it, the GL
// loader, the priority and placement of the render thread, the moves to the
// render thread and back, and stopping for good.
#include <windows.h>

#include <cstring>

#include "core/log.h"
#include "profiler/clock.h"
#include "render/render_core_win.h"
#include "render/thread_placement_win.h"

namespace tamrisk::render_core {
namespace {

// A context switch on the render thread, with SDL's error text on failure.
struct MakeCurrentJobData {
  void* context;
  bool ok;
  char error[256];
};


void MakeCurrentJob(void* raw) {
  MakeCurrentJobData& job = *static_cast<MakeCurrentJobData*>(raw);
  job.ok = g.sdl.makeCurrent(g.window, job.context) == 0;
  if (!job.ok) {
    // SDL keeps its error text per thread, so it has to be fetched here and carried back in the
    // job.
    const char* error = g.sdl.getError();
    std::strncpy(job.error, error != nullptr ? error : "", sizeof job.error - 1);
    // strncpy leaves no terminator when the text fills the 255 bytes it may write.
    job.error[sizeof job.error - 1] = 0;
  }
}

// GetCurrentThread names whichever thread calls it, so the priority can only be set this way from
// a job on the render thread.
void SetPriorityJob(void* raw) { SetThreadPriority(GetCurrentThread(), *static_cast<int*>(raw)); }

std::string SdlError() {
  const char* error = g.sdl.getError();
  return error != nullptr ? error : "";
}

// glGetString can return null, from which a std::string must not be built.
std::string GlText(uint32_t name) {
  const unsigned char* text = g.gl.getString(name);
  return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}


void LogMove(const char* direction, uint64_t count, uint64_t ticks) {
  if (ShouldLogMove(count))
    LogNarrow(kInfo, FormatNarrow("Render thread: %s (%llu), %.2f ms", direction, static_cast<unsigned long long>(count),
                                  TicksToMillis(ticks)));
}

// Needs a current context, which FirstFrame has checked, because wglGetProcAddress finds driver
// functions only with one. The module is looked up, not loaded, so the game must have loaded it
// already.
bool LoadGl(std::wstring& reason) {
  HMODULE opengl = GetModuleHandleW(L"opengl32.dll");
  if (opengl == nullptr) {
    reason = L"opengl32.dll is not loaded";
    return false;
  }
  using WglGetProcAddress = void* (WINAPI*)(const char*);
  const auto wglLookup =
      reinterpret_cast<WglGetProcAddress>(reinterpret_cast<void*>(GetProcAddress(opengl, "wglGetProcAddress")));
  const GlLookup fromExports = [&](const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(opengl, name));
  };
  const GlLookup fromDriver = [&](const char* name) { return wglLookup != nullptr ? wglLookup(name) : nullptr; };
  if (!LoadGlFunctions(fromExports, fromDriver, g.gl, reason)) return false;
  g.gpuTiming = g.config.gpuTiming && g.gl.HasQueries();
  return true;
}

// Gives PlaceThreads a plain two-argument function: a pointer to RunJobAndWait would lose the
// default copyLength and not match.
void RunOnRender(void (*job)(void*), void* data) { RunJobAndWait(job, data); }

}  // namespace

void Stop(const std::string& reason) {
  // With the state stored, a GuardsOff still open further up the stack sees kRenderStopped when it
  // ends and leaves the guards off.
  g.state.store(kRenderStopped, std::memory_order_relaxed);
  SetGuards(false);
  LogNarrow(kError, "Render thread stopped, everything stays on the main thread: " + reason);
}

// State "idle": the first frame that finds the game's window and context current.
bool FirstFrame() {
  void* window = g.sdl.getCurrentWindow();
  void* context = g.sdl.getCurrentContext();
  // Nothing has been stored yet and the state is still idle, so a later frame can try again.
  if (window == nullptr || context == nullptr) return false;
  g.window = window;
  g.gameContext = context;
  std::wstring reason;
  if (!LoadGl(reason)) {
    Stop(WideToUtf8(reason));
    return false;
  }
  int priority = GetThreadPriority(GetCurrentThread());
  if (priority != THREAD_PRIORITY_ERROR_RETURN) RunJobAndWait(SetPriorityJob, &priority);
  const PlacementRequest placement{g.config.affinityKind, g.config.mainCpu, g.config.renderMask};
  if (PlaceThreads(placement, RunOnRender)) ring.SetSpinTicks(0, 0);
  LogNarrow(kInfo, FormatNarrow("Render thread: game context %p on window %p, thread priority %d; ", context, window,
                                priority) +
                       GlText(kGlRenderer) + ", " + GlText(kGlVersion) +
                       FormatNarrow("; serial until %u frames in a row need no main-thread GL", kSerialFramesBeforeMove));
  // The serial frame that follows at once therefore counts as one with main-thread GL, and the run
  // of quiet frames starts after it.
  g.mainGlSeen = true;
  g.serialRun.Reset();
  g.state.store(kRenderSerial, std::memory_order_relaxed);
  SetGuards(true);
  return true;
}

// A context can be current on one thread only, so the main thread first switches to the upload
// context, which frees the game's context for the render thread. False means Stop has run.
bool MoveContextToRenderThread() {
  const uint64_t t0 = ReadTsc();
  if (g.uploadContext == nullptr) {
    // The share attribute is global to SDL, so the game's value is saved and put back for contexts
    // it creates itself.
    int share = 0;
    g.sdl.getAttribute(kSdlShareWithCurrentContext, &share);
    g.sdl.setAttribute(kSdlShareWithCurrentContext, 1);
    // SDL makes a new context current on the calling thread, so this path needs no makeCurrent;
    // the else branch switches to the context kept from an earlier move.
    g.uploadContext = g.sdl.createContext(g.window);
    g.sdl.setAttribute(kSdlShareWithCurrentContext, share);
    if (g.uploadContext == nullptr) {
      // Copied before makeCurrent, which may replace SDL's error text.
      const std::string error = SdlError();
      g.sdl.makeCurrent(g.window, g.gameContext);
      Stop("SDL_GL_CreateContext (shared) failed: " + error);
      return false;
    }
    LogNarrow(kInfo, FormatNarrow("Render thread: upload context %p created; ", g.uploadContext) + GlText(kGlVersion));
  } else if (g.sdl.makeCurrent(g.window, g.uploadContext) != 0) {
    Stop("SDL_GL_MakeCurrent(upload context) failed: " + SdlError());
    return false;
  }
  MakeCurrentJobData job{g.gameContext, false, {}};
  RunJobAndWait(MakeCurrentJob, &job);
  if (!job.ok) {
    g.sdl.makeCurrent(g.window, g.gameContext);
    Stop(std::string("the render thread cannot make the game's context current: ") + job.error);
    return false;
  }
  g.state.store(kRenderOnThread, std::memory_order_relaxed);
  Bump(g.counters.movesToRender);
  const uint64_t ticks = ReadTsc() - t0;
  Bump(g.counters.moveTicks, ticks);
  LogMove("context to the render thread", g.counters.movesToRender, ticks);
  return true;
}

// Runs on the main thread in a fixed order: finish the upload context's work, have the render
// thread let go of the game's context, then make it current here.
void TakeContextBack() {
  const uint64_t t0 = ReadTsc();
  // Objects changed through the upload context must be complete before the game's context uses
  // them.
  g.gl.finish();
  // A null context releases whatever the render thread has current.
  MakeCurrentJobData job{nullptr, false, {}};
  RunJobAndWait(MakeCurrentJob, &job);
  std::string error = job.error;
  if (job.ok && g.sdl.makeCurrent(g.window, g.gameContext) != 0) {
    job.ok = false;
    error = SdlError();
  }
  if (!job.ok) LogNarrow(kError, "Render thread: cannot take the game's context back to the main thread: " + error);
  g.state.store(kRenderSerial, std::memory_order_relaxed);
  // The run of quiet frames starts over, so one GL call from the main thread delays the next move
  // by a full run.
  g.mainGlSeen = true;
  g.serialRun.Reset();
  Bump(g.counters.movesBack);
  const uint64_t ticks = ReadTsc() - t0;
  Bump(g.counters.moveTicks, ticks);
  LogMove("context back to the main thread", g.counters.movesBack, ticks);
}

}  // namespace tamrisk::render_core

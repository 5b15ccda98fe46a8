/*
 * Runs glewInit at the chosen moment and calls GL through GLEW's variables, counting both.
 * ReadGlewCounts puts these counts beside the number of calls that arrived on the GLEW side, so
 * the two can be compared.
 */
#include "standin/engine/glew_calls.h"

#include <atomic>

#include "standin/engine/run_state.h"
#include "standin/glew/glew_api.h"

namespace standin {
namespace {

std::uint64_t g_inits = 0;
// Index 0 is the render caller and 1 the worker; atomic because the two may count at the same
// time.
std::atomic<std::uint64_t> g_calls[2];

}  // namespace

void InitGlewAt(GlewMoment moment) {
  const GlewInit when = CurrentRun().options.glewInit;
  const bool now = when == GlewInit::kTwice ||
                   (when == GlewInit::kBefore && moment == GlewMoment::kBeforePlugins) ||
                   (when == GlewInit::kAfter && moment == GlewMoment::kLoopStart);
  if (!now) return;
  glewInit();
  g_inits += 1;
}

void CallGlewPointers(GlewCaller caller) {
  // Read each variable at the call, as GLEW's macros do.
  std::uint64_t made = 0;
  // The local copy makes the test and the call use the same pointer, even if glewInit writes the
  // variable in between.
  if (auto genBuffers = __glewGenBuffers) {
    unsigned buffers[2] = {};
    genBuffers(2, buffers);
    ++made;
  }
  if (auto bindBuffer = __glewBindBuffer) bindBuffer(0x8892 /* GL_ARRAY_BUFFER */, 0), ++made;
  if (auto useProgram = __glewUseProgram) useProgram(0), ++made;
  if (auto activeTexture = __glewActiveTexture) activeTexture(0x84C0 /* GL_TEXTURE0 */), ++made;
  if (auto swapInterval = __wglewSwapIntervalEXT) swapInterval(0), ++made;
  g_calls[caller == GlewCaller::kRender ? 0 : 1].fetch_add(made, std::memory_order_relaxed);
}

GlewCounts ReadGlewCounts() {
  return {g_inits, g_calls[0].load(), g_calls[1].load(), StandinGlew_CallsReached()};
}

}  // namespace standin

// The stand-in glew32.dll: five entry points of its own that count the calls
// reaching them (no GL context needed), handed out through GLEW's variables.
#include "standin/glew/glew_api.h"

#include <atomic>

namespace {

std::atomic<std::uint64_t> g_reached{0};

void Reached() { g_reached.fetch_add(1, std::memory_order_relaxed); }

void __stdcall GenBuffers(int count, unsigned* buffers) {
  Reached();
  for (int i = 0; buffers && i < count; ++i) buffers[i] = static_cast<unsigned>(i + 1);
}
void __stdcall BindBuffer(unsigned, unsigned) { Reached(); }
void __stdcall UseProgram(unsigned) { Reached(); }
void __stdcall ActiveTexture(unsigned) { Reached(); }
int __stdcall SwapIntervalEXT(int) {
  Reached();
  return 1;
}

}  // namespace

PFNGLGENBUFFERSPROC __glewGenBuffers = nullptr;
PFNGLBINDBUFFERPROC __glewBindBuffer = nullptr;
PFNGLUSEPROGRAMPROC __glewUseProgram = nullptr;
PFNGLACTIVETEXTUREPROC __glewActiveTexture = nullptr;
PFNWGLSWAPINTERVALEXTPROC __wglewSwapIntervalEXT = nullptr;

unsigned glewInit() {
  __glewGenBuffers = GenBuffers;
  __glewBindBuffer = BindBuffer;
  __glewUseProgram = UseProgram;
  __glewActiveTexture = ActiveTexture;
  __wglewSwapIntervalEXT = SwapIntervalEXT;
  return 0;
}

std::uint64_t StandinGlew_CallsReached() { return g_reached.load(std::memory_order_relaxed); }

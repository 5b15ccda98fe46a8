/*
 * Puts unusual read and pack state in place on the game's context before a present, then counts
 * the values that came back different and restores the defaults. SetPresentGlState and
 * CheckPresentGlState work as a pair around the swap and share the two GL object names and the
 * ready flag. Setting looks up the functions and creates the objects on first use, while checking
 * does nothing until that has worked. The totals are atomic, so another thread may ask for them.
 */
#include "standin/engine/present_gl_state.h"

#include <windows.h>
#include <GL/gl.h>

#include <atomic>

#include "standin/engine/gl_calls.h"

namespace standin {
namespace {

constexpr GLenum kReadFramebuffer = 0x8CA8;
constexpr GLenum kReadFramebufferBinding = 0x8CAA;
constexpr GLenum kPixelPackBuffer = 0x88EB;
constexpr GLenum kPixelPackBufferBinding = 0x88ED;
constexpr GLenum kColorAttachment1 = 0x8CE1;
constexpr GLenum kStreamRead = 0x88E1;

struct Functions {
  void(APIENTRY* genFramebuffers)(GLsizei, GLuint*) = nullptr;
  void(APIENTRY* bindFramebuffer)(GLenum, GLuint) = nullptr;
  void(APIENTRY* genBuffers)(GLsizei, GLuint*) = nullptr;
  void(APIENTRY* bindBuffer)(GLenum, GLuint) = nullptr;
  void(APIENTRY* bufferData)(GLenum, std::ptrdiff_t, const void*, GLenum) = nullptr;
};

// Created at the first present on the game's context, which keeps them
// wherever it moves.
Functions g_gl;
GLuint g_framebuffer = 0;
GLuint g_packBuffer = 0;
bool g_ready = false;
bool g_failed = false;
std::atomic<std::uint64_t> g_checks{0};
std::atomic<std::uint64_t> g_changes{0};

// What the present finds: framebuffer 0 reads the front buffer, another
// framebuffer is bound for reading (its own read buffer not the first
// attachment), a pack buffer is bound and every pack parameter is off its default.
struct Expected {
  GLenum name;
  GLint value;
};
constexpr GLint kAlignment = 1, kRowLength = 7, kSkipRows = 2, kSkipPixels = 3;

template <typename Function>
bool Take(Function& slot, const char* name) {
  const PROC address = wglGetProcAddress(name);
  const auto value = reinterpret_cast<std::intptr_t>(address);
  // wglGetProcAddress can report failure as 1, 2, 3 or -1 as well as null, so the whole range is
  // refused and slot stays as it was.
  if (value >= -1 && value <= 3) return false;
  slot = reinterpret_cast<Function>(reinterpret_cast<void*>(address));
  return true;
}

// Tries once and remembers the outcome: a single function not found sets g_failed, and later calls
// return false without another lookup. The first call needs the context current, since both the
// lookup and the new objects depend on it.
bool Ready() {
  if (g_ready || g_failed) return g_ready;
  g_failed = !(Take(g_gl.genFramebuffers, "glGenFramebuffers") && Take(g_gl.bindFramebuffer, "glBindFramebuffer") &&
               Take(g_gl.genBuffers, "glGenBuffers") && Take(g_gl.bindBuffer, "glBindBuffer") &&
               Take(g_gl.bufferData, "glBufferData"));
  if (g_failed) return false;
  g_gl.genFramebuffers(1, &g_framebuffer);
  g_gl.genBuffers(1, &g_packBuffer);
  // glBufferData acts on the bound buffer, so it is bound here just long enough to get its
  // storage.
  g_gl.bindBuffer(kPixelPackBuffer, g_packBuffer);
  g_gl.bufferData(kPixelPackBuffer, 4096, nullptr, kStreamRead);
  g_gl.bindBuffer(kPixelPackBuffer, 0);
  g_ready = true;
  return true;
}

GLint Get(GLenum name) {
  GLint value = 0;
  Gl(GlContext::kGame, glGetIntegerv, name, &value);
  return value;
}

}  // namespace

void SetPresentGlState() {
  if (!Ready()) return;
  constexpr GlContext g = GlContext::kGame;
  // The read buffer setting belongs to the framebuffer bound for reading, so each bind must come
  // before its own glReadBuffer. The second framebuffer stays bound for the present.
  g_gl.bindFramebuffer(kReadFramebuffer, 0);
  Gl(g, glReadBuffer, static_cast<GLenum>(GL_FRONT));
  g_gl.bindFramebuffer(kReadFramebuffer, g_framebuffer);
  Gl(g, glReadBuffer, kColorAttachment1);
  g_gl.bindBuffer(kPixelPackBuffer, g_packBuffer);
  Gl(g, glPixelStorei, static_cast<GLenum>(GL_PACK_ALIGNMENT), kAlignment);
  Gl(g, glPixelStorei, static_cast<GLenum>(GL_PACK_ROW_LENGTH), kRowLength);
  Gl(g, glPixelStorei, static_cast<GLenum>(GL_PACK_SKIP_ROWS), kSkipRows);
  Gl(g, glPixelStorei, static_cast<GLenum>(GL_PACK_SKIP_PIXELS), kSkipPixels);
}

void CheckPresentGlState() {
  if (!g_ready) return;
  const Expected bound[] = {
      {kReadFramebufferBinding, static_cast<GLint>(g_framebuffer)},
      {GL_READ_BUFFER, static_cast<GLint>(kColorAttachment1)},
      {kPixelPackBufferBinding, static_cast<GLint>(g_packBuffer)},
      {GL_PACK_ALIGNMENT, kAlignment},
      {GL_PACK_ROW_LENGTH, kRowLength},
      {GL_PACK_SKIP_ROWS, kSkipRows},
      {GL_PACK_SKIP_PIXELS, kSkipPixels},
  };
  // One check can add up to eight. A single act may count twice: if framebuffer 0 was left bound,
  // the binding differs and GL_READ_BUFFER then gives GL_FRONT instead of the attachment.
  std::uint64_t changes = 0;
  for (const Expected& e : bound)
    if (Get(e.name) != e.value) ++changes;
  // Must follow the loop, because this bind replaces the binding the loop compares. It also makes
  // the glReadBuffer below act on framebuffer 0.
  g_gl.bindFramebuffer(kReadFramebuffer, 0);
  if (Get(GL_READ_BUFFER) != GL_FRONT) ++changes;
  // Back to GL's defaults for the rest of the game's frame.
  constexpr GlContext g = GlContext::kGame;
  Gl(g, glReadBuffer, static_cast<GLenum>(GL_BACK));
  g_gl.bindBuffer(kPixelPackBuffer, 0);
  Gl(g, glPixelStorei, static_cast<GLenum>(GL_PACK_ALIGNMENT), 4);
  Gl(g, glPixelStorei, static_cast<GLenum>(GL_PACK_ROW_LENGTH), 0);
  Gl(g, glPixelStorei, static_cast<GLenum>(GL_PACK_SKIP_ROWS), 0);
  Gl(g, glPixelStorei, static_cast<GLenum>(GL_PACK_SKIP_PIXELS), 0);
  g_checks.fetch_add(1, std::memory_order_relaxed);
  if (changes) g_changes.fetch_add(changes, std::memory_order_relaxed);
}

PresentGlCounts PresentGlStateCounts() { return {g_checks.load(), g_changes.load()}; }

}  // namespace standin

/*
 * Fills the GL function table through two lookups and decides whether it is enough to run on. The
 * sync and timer-query functions are stored as whole groups, so one non-null slot vouches for its
 * group. Timer queries and glGetInteger64v may stay null without failing the load; HasQueries
 * reports them.
 */
#include "render/gl_loader.h"

namespace tamrisk {
bool IsUsableProcAddress(const void* address) {
  const auto value = reinterpret_cast<intptr_t>(address);
  // Read as signed, an address with its top bit set is negative and passes unless it is -1; of the
  // rest, 3 fails and 4 passes.
  return value < 0 ? value != -1 : value > 3;
}

bool LoadGlFunctions(const GlLookup& fromExports, const GlLookup& fromDriver, GlFunctions& gl, std::wstring& reason) {
  gl = {};
  TakeGlFunction(gl.getString, fromExports("glGetString"));
  TakeGlFunction(gl.flush, fromExports("glFlush"));
  TakeGlFunction(gl.finish, fromExports("glFinish"));
  const auto driver = [&](const char* name) {
    void* address = fromDriver(name);
    return IsUsableProcAddress(address) ? address : nullptr;
  };

  void* fence = driver("glFenceSync");
  void* wait = driver("glWaitSync");
  void* remove = driver("glDeleteSync");
  if (fence && wait && remove) {
    TakeGlFunction(gl.fenceSync, fence);
    TakeGlFunction(gl.waitSync, wait);
    TakeGlFunction(gl.deleteSync, remove);
  }
  void* gen = driver("glGenQueries");
  void* counter = driver("glQueryCounter");
  void* objectiv = driver("glGetQueryObjectiv");
  void* objectui64v = driver("glGetQueryObjectui64v");
  if (gen && counter && objectiv && objectui64v) {
    TakeGlFunction(gl.genQueries, gen);
    TakeGlFunction(gl.queryCounter, counter);
    TakeGlFunction(gl.getQueryObjectiv, objectiv);
    TakeGlFunction(gl.getQueryObjectui64v, objectui64v);
  }
  TakeGlFunction(gl.getInteger64v, driver("glGetInteger64v"));

  // fenceSync also answers for waitSync and deleteSync here.
  if (!gl.getString || !gl.flush || !gl.finish || !gl.fenceSync) {
    reason = L"GL functions missing (glFenceSync needs GL 3.2 or ARB_sync)";
    return false;
  }
  return true;
}

}  // namespace tamrisk

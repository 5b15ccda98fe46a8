#include "render/gl_loader.h"

namespace tamrisk {
namespace {

template <typename Function>
void Take(Function& slot, void* address) {
  slot = reinterpret_cast<Function>(address);
}

}  // namespace

bool IsUsableProcAddress(const void* address) {
  const auto value = reinterpret_cast<intptr_t>(address);
  return value < 0 ? value != -1 : value > 3;
}

bool LoadGlFunctions(const GlLookup& fromExports, const GlLookup& fromDriver, GlFunctions& gl, std::wstring& reason) {
  gl = {};
  Take(gl.getString, fromExports("glGetString"));
  Take(gl.flush, fromExports("glFlush"));
  Take(gl.finish, fromExports("glFinish"));
  const auto driver = [&](const char* name) {
    void* address = fromDriver(name);
    return IsUsableProcAddress(address) ? address : nullptr;
  };

  void* fence = driver("glFenceSync");
  void* wait = driver("glWaitSync");
  void* remove = driver("glDeleteSync");
  if (fence && wait && remove) {
    Take(gl.fenceSync, fence);
    Take(gl.waitSync, wait);
    Take(gl.deleteSync, remove);
  }
  void* gen = driver("glGenQueries");
  void* counter = driver("glQueryCounter");
  void* objectiv = driver("glGetQueryObjectiv");
  void* objectui64v = driver("glGetQueryObjectui64v");
  if (gen && counter && objectiv && objectui64v) {
    Take(gl.genQueries, gen);
    Take(gl.queryCounter, counter);
    Take(gl.getQueryObjectiv, objectiv);
    Take(gl.getQueryObjectui64v, objectui64v);
  }
  Take(gl.getInteger64v, driver("glGetInteger64v"));

  if (!gl.getString || !gl.flush || !gl.finish || !gl.fenceSync) {
    reason = L"GL functions missing (glFenceSync needs GL 3.2 or ARB_sync)";
    return false;
  }
  return true;
}

}  // namespace tamrisk

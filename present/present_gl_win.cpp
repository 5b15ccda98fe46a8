#include "present/present_gl_win.h"

#include "render/gl_loader.h"

namespace tamrisk {
namespace {

template <typename Function>
bool Take(Function& slot, void* address) {
  slot = reinterpret_cast<Function>(address);
  return address != nullptr;
}

}  // namespace

void* PresentGl::Driver(const char* name) const {
  void* address = reinterpret_cast<void*>(getProcAddress(name));
  return IsUsableProcAddress(address) ? address : nullptr;
}

bool LoadPresentGlExports(PresentGl& gl, std::string& reason) {
  HMODULE gl32 = GetModuleHandleW(L"opengl32.dll");
  const auto from = [&](const char* name) {
    return gl32 ? reinterpret_cast<void*>(GetProcAddress(gl32, name)) : nullptr;
  };
  bool all = gl32 != nullptr;
  all &= Take(gl.genTextures, from("glGenTextures"));
  all &= Take(gl.deleteTextures, from("glDeleteTextures"));
  all &= Take(gl.getIntegerv, from("glGetIntegerv"));
  all &= Take(gl.getBooleanv, from("glGetBooleanv"));
  all &= Take(gl.isEnabled, from("glIsEnabled"));
  all &= Take(gl.enable, from("glEnable"));
  all &= Take(gl.disable, from("glDisable"));
  all &= Take(gl.colorMask, from("glColorMask"));
  all &= Take(gl.readBuffer, from("glReadBuffer"));
  all &= Take(gl.readPixels, from("glReadPixels"));
  all &= Take(gl.getError, from("glGetError"));
  all &= Take(gl.getString, from("glGetString"));
  all &= Take(gl.getCurrentDC, from("wglGetCurrentDC"));
  all &= Take(gl.getCurrentContext, from("wglGetCurrentContext"));
  all &= Take(gl.getProcAddress, from("wglGetProcAddress"));
  if (!all) reason = "opengl32.dll exports missing";
  return all;
}

bool LoadPresentGlFramebuffers(PresentGl& gl, std::string& reason) {
  bool all = true;
  all &= Take(gl.genFramebuffers, gl.Driver("glGenFramebuffers"));
  all &= Take(gl.deleteFramebuffers, gl.Driver("glDeleteFramebuffers"));
  all &= Take(gl.bindFramebuffer, gl.Driver("glBindFramebuffer"));
  all &= Take(gl.framebufferTexture2D, gl.Driver("glFramebufferTexture2D"));
  all &= Take(gl.checkFramebufferStatus, gl.Driver("glCheckFramebufferStatus"));
  all &= Take(gl.blitFramebuffer, gl.Driver("glBlitFramebuffer"));
  all &= Take(gl.bindBuffer, gl.Driver("glBindBuffer"));
  if (!all) reason = "GL framebuffer functions missing";
  return all;
}

}  // namespace tamrisk

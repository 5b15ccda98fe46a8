/*
 * Fills the present path's table of GL and WGL functions in two passes: first from opengl32.dll's
 * exports, then from the driver through the wglGetProcAddress that the first pass found. The
 * passes must run in that order, because Driver calls that pointer without a null check. A loader
 * goes on after a miss and gives one reason for the whole group.
 */
#include "present/present_gl_win.h"

#include "render/gl_loader.h"

namespace tamrisk {
// wglGetProcAddress may report a missing function with small values such as 1, 2 or 3, or with -1,
// as well as null, so a plain null test would let a bad address into the table.
void* PresentGl::Driver(const char* name) const {
  void* address = reinterpret_cast<void*>(getProcAddress(name));
  return IsUsableProcAddress(address) ? address : nullptr;
}

bool LoadPresentGlExports(PresentGl& gl, std::string& reason) {
  // GetModuleHandleW finds the DLL only if the process has already loaded it, and adds no
  // reference. Without it the lookups give null and the load fails.
  HMODULE gl32 = GetModuleHandleW(L"opengl32.dll");
  const auto from = [&](const char* name) {
    return gl32 ? reinterpret_cast<void*>(GetProcAddress(gl32, name)) : nullptr;
  };
  bool all = gl32 != nullptr;
  all &= TakeGlFunction(gl.genTextures, from("glGenTextures"));
  all &= TakeGlFunction(gl.deleteTextures, from("glDeleteTextures"));
  all &= TakeGlFunction(gl.getIntegerv, from("glGetIntegerv"));
  all &= TakeGlFunction(gl.getBooleanv, from("glGetBooleanv"));
  all &= TakeGlFunction(gl.isEnabled, from("glIsEnabled"));
  all &= TakeGlFunction(gl.enable, from("glEnable"));
  all &= TakeGlFunction(gl.disable, from("glDisable"));
  all &= TakeGlFunction(gl.colorMask, from("glColorMask"));
  all &= TakeGlFunction(gl.readBuffer, from("glReadBuffer"));
  all &= TakeGlFunction(gl.readPixels, from("glReadPixels"));
  all &= TakeGlFunction(gl.pixelStorei, from("glPixelStorei"));
  all &= TakeGlFunction(gl.getError, from("glGetError"));
  all &= TakeGlFunction(gl.getString, from("glGetString"));
  all &= TakeGlFunction(gl.getCurrentDC, from("wglGetCurrentDC"));
  all &= TakeGlFunction(gl.getCurrentContext, from("wglGetCurrentContext"));
  all &= TakeGlFunction(gl.getProcAddress, from("wglGetProcAddress"));
  if (!all) reason = "opengl32.dll exports missing";
  return all;
}

bool LoadPresentGlFramebuffers(PresentGl& gl, std::string& reason) {
  bool all = true;
  all &= TakeGlFunction(gl.genFramebuffers, gl.Driver("glGenFramebuffers"));
  all &= TakeGlFunction(gl.deleteFramebuffers, gl.Driver("glDeleteFramebuffers"));
  all &= TakeGlFunction(gl.bindFramebuffer, gl.Driver("glBindFramebuffer"));
  all &= TakeGlFunction(gl.framebufferTexture2D, gl.Driver("glFramebufferTexture2D"));
  all &= TakeGlFunction(gl.checkFramebufferStatus, gl.Driver("glCheckFramebufferStatus"));
  all &= TakeGlFunction(gl.blitFramebuffer, gl.Driver("glBlitFramebuffer"));
  all &= TakeGlFunction(gl.bindBuffer, gl.Driver("glBindBuffer"));
  if (!all) reason = "GL framebuffer functions missing";
  return all;
}

}  // namespace tamrisk

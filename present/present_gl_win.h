#pragma once
// The GL and WGL entry points of the present path, looked up once at set-up
// with the game's context current.
#include <windows.h>

#include <cstdint>
#include <string>

#include "present/memory_import.h"

namespace tamrisk {

struct PresentGl {
  // opengl32.dll exports
  void (*genTextures)(int32_t count, uint32_t* names) = nullptr;
  void (*deleteTextures)(int32_t count, const uint32_t* names) = nullptr;
  void (*getIntegerv)(uint32_t name, int32_t* values) = nullptr;
  void (*getBooleanv)(uint32_t name, uint8_t* values) = nullptr;
  uint8_t (*isEnabled)(uint32_t capability) = nullptr;
  void (*enable)(uint32_t capability) = nullptr;
  void (*disable)(uint32_t capability) = nullptr;
  void (*colorMask)(uint8_t r, uint8_t g, uint8_t b, uint8_t a) = nullptr;
  void (*readBuffer)(uint32_t mode) = nullptr;
  void (*readPixels)(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t format, uint32_t type, void* data) = nullptr;
  void (*pixelStorei)(uint32_t name, int32_t value) = nullptr;
  uint32_t (*getError)() = nullptr;
  const unsigned char* (*getString)(uint32_t name) = nullptr;
  HDC(WINAPI* getCurrentDC)() = nullptr;
  HGLRC(WINAPI* getCurrentContext)() = nullptr;
  PROC(WINAPI* getProcAddress)(LPCSTR name) = nullptr;
  // the driver's framebuffer functions
  void (*genFramebuffers)(int32_t count, uint32_t* names) = nullptr;
  void (*deleteFramebuffers)(int32_t count, const uint32_t* names) = nullptr;
  void (*bindFramebuffer)(uint32_t target, uint32_t name) = nullptr;
  void (*framebufferTexture2D)(uint32_t target, uint32_t attachment, uint32_t textureTarget, uint32_t texture,
                               int32_t level) = nullptr;
  uint32_t (*checkFramebufferStatus)(uint32_t target) = nullptr;
  void (*blitFramebuffer)(int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1, int32_t dx0, int32_t dy0, int32_t dx1,
                          int32_t dy1, uint32_t mask, uint32_t filter) = nullptr;
  void (*bindBuffer)(uint32_t target, uint32_t name) = nullptr;

  // A driver function, or null for the answers that mean missing.
  void* Driver(const char* name) const;
};

// Steps 1 and 3 of set-up: the exports (reason "opengl32.dll exports missing")
// and, needing a current context, the framebuffer functions ("GL framebuffer functions missing").
bool LoadPresentGlExports(PresentGl& gl, std::string& reason);
bool LoadPresentGlFramebuffers(PresentGl& gl, std::string& reason);

namespace gl_enum {
constexpr uint32_t kVendor = 0x1F00;
constexpr uint32_t kTexture2d = 0x0DE1;
constexpr uint32_t kReadFramebuffer = 0x8CA8;
constexpr uint32_t kDrawFramebuffer = 0x8CA9;
constexpr uint32_t kDrawFramebufferBinding = 0x8CA6;
constexpr uint32_t kReadFramebufferBinding = 0x8CAA;
constexpr uint32_t kSampleBuffers = 0x80A8;
constexpr uint32_t kColorAttachment0 = 0x8CE0;
constexpr uint32_t kFramebufferComplete = 0x8CD5;
constexpr uint32_t kColorWritemask = 0x0C23;
constexpr uint32_t kScissorTest = 0x0C11;
constexpr uint32_t kFramebufferSrgb = 0x8DB9;
constexpr uint32_t kReadBuffer = 0x0C02;
constexpr uint32_t kBack = 0x0405;
constexpr uint32_t kColorBufferBit = 0x4000;
constexpr uint32_t kNearest = 0x2600;
constexpr uint32_t kPixelPackBuffer = 0x88EB;
constexpr uint32_t kPixelPackBufferBinding = 0x88ED;
constexpr uint32_t kRgba = 0x1908;
constexpr uint32_t kUnsignedByte = 0x1401;
}  // namespace gl_enum

}  // namespace tamrisk

#pragma once
// How the GL frame reaches Direct3D 11: one texture both sides see, its GL
// name, and the hand-over locks. The driver's two methods live behind this, and
// anything else that can pass a GL texture to a Direct3D texture can too.
#include <d3d11.h>

#include <cstdint>
#include <memory>
#include <string>

#include "present/present_gl_win.h"
#include "present/present_rules.h"

namespace tamrisk {

class SharedFrame {
 public:
  virtual ~SharedFrame() = default;
  virtual SharingMethod Method() const = 0;
  // Once per device, before the first Import; false with the reason.
  virtual bool Open(ID3D11Device* device, std::string& reason) = 0;
  // The shared texture's misc flags.
  virtual UINT MiscFlags() const = 0;
  // Makes the GL texture that aliases `texture` (W x H); false with the reason.
  virtual bool Import(ID3D11Texture2D* texture, uint32_t width, uint32_t height, uint32_t& glTexture,
                      std::string& reason) = 0;
  // GL's turn: false when the lock is not had within 1000 ms.
  virtual bool LockGl() = 0;
  virtual void UnlockGl(uint64_t key) = 0;
  // Direct3D's turn (S_OK, or the failing HRESULT, a timeout included).
  virtual HRESULT AcquireD3d() = 0;
  virtual void ReleaseD3d() = 0;
  // Drops what Import made. Without `glAlive` the context that owns the GL
  // names is gone: no GL or WGL call is made on them.
  virtual void ReleaseShared(bool glAlive) = 0;
  // Drops what Open made, with the same rule.
  virtual void Close(bool glAlive) = 0;
};

// What the GL driver offers, and the method objects; asked with the context current.
class SharingMethods {
 public:
  virtual ~SharingMethods() = default;
  virtual bool Offered(SharingMethod method, const PresentGl& gl) = 0;
  virtual std::unique_ptr<SharedFrame> Make(SharingMethod method, const PresentGl& gl) = 0;
};

// GL_EXT_memory_object_win32 with keyed mutexes, and WGL_NV_DX_interop2.
SharingMethods& DriverSharingMethods();

}  // namespace tamrisk

// The driver's two ways of sharing the frame: a GL memory object over the
// texture's NT handle with keyed mutexes, and NVIDIA's WGL_NV_DX_interop2.
#include <dxgi1_2.h>

#include "core/wide_text.h"
#include "present/shared_frame_win.h"
#include "render/gl_loader.h"

namespace tamrisk {
namespace {

// Bounds both waits on the keyed mutex, so a side that never lets go makes the lock fail instead
// of hanging the thread that swaps.
constexpr DWORD kLockTimeoutMs = 1000;

// The &= does not short-circuit, so each name is looked up even after a miss. getError and
// deleteTextures come from the table already loaded in `gl`, which is why Complete has the last
// word.
bool LoadMemoryObjectGl(const PresentGl& gl, MemoryObjectGl& m) {
  bool all = true;
  all &= TakeGlFunction(m.createMemoryObjects, gl.Driver("glCreateMemoryObjectsEXT"));
  all &= TakeGlFunction(m.deleteMemoryObjects, gl.Driver("glDeleteMemoryObjectsEXT"));
  all &= TakeGlFunction(m.memoryObjectParameteriv, gl.Driver("glMemoryObjectParameterivEXT"));
  all &= TakeGlFunction(m.importMemoryWin32Handle, gl.Driver("glImportMemoryWin32HandleEXT"));
  all &= TakeGlFunction(m.createTextures, gl.Driver("glCreateTextures"));
  all &= TakeGlFunction(m.textureStorageMem2D, gl.Driver("glTextureStorageMem2DEXT"));
  all &= TakeGlFunction(m.acquireKeyedMutex, gl.Driver("glAcquireKeyedMutexWin32EXT"));
  all &= TakeGlFunction(m.releaseKeyedMutex, gl.Driver("glReleaseKeyedMutexWin32EXT"));
  m.getError = gl.getError;
  m.deleteTextures = gl.deleteTextures;
  return all && m.Complete();
}

// Entry points of the interop extension. WINAPI has to stay in the pointer types: in a 32-bit
// build another calling convention would corrupt the stack.
struct InteropWgl {
  HANDLE(WINAPI* openDevice)(void* device) = nullptr;
  BOOL(WINAPI* closeDevice)(HANDLE device) = nullptr;
  HANDLE(WINAPI* registerObject)(HANDLE device, void* object, uint32_t name, uint32_t type, uint32_t access) = nullptr;
  BOOL(WINAPI* unregisterObject)(HANDLE device, HANDLE object) = nullptr;
  BOOL(WINAPI* lockObjects)(HANDLE device, int32_t count, HANDLE* objects) = nullptr;
  BOOL(WINAPI* unlockObjects)(HANDLE device, int32_t count, HANDLE* objects) = nullptr;
};

bool LoadInteropWgl(const PresentGl& gl, InteropWgl& w) {
  bool all = true;
  all &= TakeGlFunction(w.openDevice, gl.Driver("wglDXOpenDeviceNV"));
  all &= TakeGlFunction(w.closeDevice, gl.Driver("wglDXCloseDeviceNV"));
  all &= TakeGlFunction(w.registerObject, gl.Driver("wglDXRegisterObjectNV"));
  all &= TakeGlFunction(w.unregisterObject, gl.Driver("wglDXUnregisterObjectNV"));
  all &= TakeGlFunction(w.lockObjects, gl.Driver("wglDXLockObjectsNV"));
  all &= TakeGlFunction(w.unlockObjects, gl.Driver("wglDXUnlockObjectsNV"));
  return all;
}

// Shares through one keyed mutex whose key says whose turn it is. GL acquires key 0 and releases
// with the caller's key; Direct3D acquires key 1 and releases 0. UnlockGl(1) therefore hands the
// frame to Direct3D, while UnlockGl(0) leaves the next turn with GL.
class MemoryObjectFrame final : public SharedFrame {
 public:
  explicit MemoryObjectFrame(const MemoryObjectGl& gl) : gl_(gl) {}
  // Passes false because nothing here tells whether the context is still current. To have the GL
  // names deleted, call ReleaseShared(true) first, with the context current.
  ~MemoryObjectFrame() override { ReleaseShared(false); }

  SharingMethod Method() const override { return SharingMethod::kMemoryObject; }
  bool Open(ID3D11Device*, std::string&) override { return true; }
  // Import depends on both flags: the keyed mutex interface exists only with the first, and
  // CreateSharedHandle needs the second.
  UINT MiscFlags() const override {
    return D3D11_RESOURCE_MISC_SHARED_KEYEDMUTEX | D3D11_RESOURCE_MISC_SHARED_NTHANDLE;
  }

  bool Import(ID3D11Texture2D* texture, uint32_t width, uint32_t height, uint32_t& glTexture,
              std::string& reason) override {
    IDXGIResource1* resource = nullptr;
    HANDLE handle = nullptr;
    // Each step runs only if the one before succeeded, so hr keeps the first failure. The mutex
    // reference stays in mutex_ even when a later step fails, and ReleaseShared drops it.
    HRESULT hr = texture->QueryInterface(__uuidof(IDXGIKeyedMutex), reinterpret_cast<void**>(&mutex_));
    if (SUCCEEDED(hr)) hr = texture->QueryInterface(__uuidof(IDXGIResource1), reinterpret_cast<void**>(&resource));
    if (SUCCEEDED(hr))
      hr = resource->CreateSharedHandle(nullptr, DXGI_SHARED_RESOURCE_READ | DXGI_SHARED_RESOURCE_WRITE, nullptr,
                                        &handle);
    if (resource) resource->Release();
    if (FAILED(hr)) {
      reason = "no shared handle for the texture (" + HresultText(hr) + ")";
      return false;
    }
    const bool imported = ImportSharedTexture(gl_, handle, width, height, imported_, reason);
    // Importing a Win32 handle into GL does not transfer its ownership, so it is closed here
    // whether or not the import worked.
    CloseHandle(handle);
    if (imported) glTexture = imported_.texture;
    return imported;
  }

  bool LockGl() override { return gl_.acquireKeyedMutex(imported_.memoryObject, 0, kLockTimeoutMs) != 0; }
  void UnlockGl(uint64_t key) override { gl_.releaseKeyedMutex(imported_.memoryObject, key); }
  // A timeout comes back as WAIT_TIMEOUT, a positive value that SUCCEEDED accepts, so the result
  // has to be compared with S_OK.
  HRESULT AcquireD3d() override { return mutex_->AcquireSync(1, kLockTimeoutMs); }
  void ReleaseD3d() override { mutex_->ReleaseSync(0); }

  // Can be called repeatedly, since the names and the pointer are cleared. The mutex is a Direct3D
  // object and is released even when the GL context is gone.
  void ReleaseShared(bool glAlive) override {
    if (glAlive && imported_.texture != 0) gl_.deleteTextures(1, &imported_.texture);
    if (glAlive && imported_.memoryObject != 0) gl_.deleteMemoryObjects(1, &imported_.memoryObject);
    imported_ = {};
    if (mutex_) mutex_->Release();
    mutex_ = nullptr;
  }
  void Close(bool) override {}

 private:
  MemoryObjectGl gl_;
  ImportedTexture imported_;
  IDXGIKeyedMutex* mutex_ = nullptr;
};

// Promises the driver that GL only writes the texture and that its old contents may be dropped, so
// each locked pass has to cover the whole frame.
constexpr uint32_t kWglAccessWriteDiscard = 0x0002;

// Leaves synchronisation to the driver: locking the object gives the texture to GL, unlocking
// gives it back to Direct3D, so the key is ignored and the Direct3D turn is a no-op. The calls go
// Open, Import, then lock and unlock per frame. There is no destructor, so the owner ends with
// ReleaseShared and then Close.
class InteropFrame final : public SharedFrame {
 public:
  InteropFrame(const InteropWgl& wgl, const PresentGl& gl) : wgl_(wgl), gl_(gl) {}

  SharingMethod Method() const override { return SharingMethod::kNvInterop; }
  bool Open(ID3D11Device* device, std::string& reason) override {
    device_ = wgl_.openDevice(device);
    if (device_ == nullptr) {
      reason = FormatNarrow("wglDXOpenDeviceNV failed (error %lu)", GetLastError());
      return false;
    }
    return true;
  }
  UINT MiscFlags() const override { return 0; }

  bool Import(ID3D11Texture2D* texture, uint32_t, uint32_t, uint32_t& glTexture, std::string& reason) override {
    gl_.genTextures(1, &texture_);
    // Registration ties the fresh GL name to the Direct3D texture's storage, so no size is needed.
    // If it fails, the name stays in texture_ until ReleaseShared.
    object_ = wgl_.registerObject(device_, texture, texture_, gl_enum::kTexture2d, kWglAccessWriteDiscard);
    if (object_ == nullptr) {
      reason = FormatNarrow("wglDXRegisterObjectNV failed (error %lu)", GetLastError());
      return false;
    }
    glTexture = texture_;
    return true;
  }

  bool LockGl() override { return wgl_.lockObjects(device_, 1, &object_) != FALSE; }
  void UnlockGl(uint64_t) override { wgl_.unlockObjects(device_, 1, &object_); }
  HRESULT AcquireD3d() override { return S_OK; }
  void ReleaseD3d() override {}

  void ReleaseShared(bool glAlive) override {
    // The registration goes before the GL name it refers to, and needs device_ still open, hence
    // ReleaseShared before Close.
    if (glAlive && object_ != nullptr) wgl_.unregisterObject(device_, object_);
    if (glAlive && texture_ != 0) gl_.deleteTextures(1, &texture_);
    object_ = nullptr;
    texture_ = 0;
  }
  void Close(bool glAlive) override {
    if (glAlive && device_ != nullptr) wgl_.closeDevice(device_);
    device_ = nullptr;
  }

 private:
  InteropWgl wgl_;
  PresentGl gl_;
  HANDLE device_ = nullptr;
  HANDLE object_ = nullptr;
  uint32_t texture_ = 0;
};

class DriverMethods final : public SharingMethods {
 public:
  // A trial load into a local table that is then dropped. True means the functions were found, not
  // that Open or Import will succeed.
  bool Offered(SharingMethod method, const PresentGl& gl) override {
    if (method == SharingMethod::kMemoryObject) {
      MemoryObjectGl m;
      return LoadMemoryObjectGl(gl, m);
    }
    InteropWgl w;
    return LoadInteropWgl(gl, w);
  }
  // Loads the functions again, as Offered keeps nothing, and returns null when one is missing. The
  // frame gets its own copy of the table, so it does not depend on this object afterwards.
  std::unique_ptr<SharedFrame> Make(SharingMethod method, const PresentGl& gl) override {
    if (method == SharingMethod::kMemoryObject) {
      MemoryObjectGl m;
      if (!LoadMemoryObjectGl(gl, m)) return nullptr;
      return std::make_unique<MemoryObjectFrame>(m);
    }
    InteropWgl w;
    if (!LoadInteropWgl(gl, w)) return nullptr;
    return std::make_unique<InteropFrame>(w, gl);
  }
};

}  // namespace

// Built on the first call and shared by later ones, which works because DriverMethods holds no
// state. Callers must not delete it.
SharingMethods& DriverSharingMethods() {
  static DriverMethods methods;
  return methods;
}

}  // namespace tamrisk

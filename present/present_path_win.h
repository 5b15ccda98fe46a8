#pragma once
// The DXGI present path: what the SDL_GL_SwapWindow and SDL_GL_DeleteContext
// replacements do, as an object the hooks (and tests) drive. Used by one thread
// at a time (the one holding the game's GL context); the state and counters
// are read from any thread.
#include <d3d11.h>
#include <dxgi1_2.h>

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "present/present_counters.h"
#include "present/present_gl_win.h"
#include "present/rtss.h"
#include "present/shared_frame_win.h"

namespace tamrisk {

struct PresentPathOptions {
  bool preferMemoryObject = true;
  // The game's own swap (the hook's trampoline).
  void (*passOn)(void* window) = nullptr;
  void (*log)(int level, std::string_view line) = nullptr;
  // The sharing methods; null for the driver's.
  SharingMethods* methods = nullptr;
  RtssReading (*readRtss)() = nullptr;
};

class PresentPath {
 public:
  explicit PresentPath(const PresentPathOptions& options);
  ~PresentPath();
  PresentPath(const PresentPath&) = delete;
  PresentPath& operator=(const PresentPath&) = delete;

  // The swap replacement's body; never throws.
  void Swap(void* window) noexcept;
  // The delete-context replacement's body before the call is passed on; never throws.
  void ContextDeleted(void* context) noexcept;

  // For an install that could not hook both exports: the swap only passes on.
  void StayOnGl();

  PresentState State() const { return state_.load(std::memory_order_acquire); }
  PresentCounters Read() const;

 private:
  enum class SetUpAnswer { kNotYet, kFailed, kReady };

  SetUpAnswer SetUp(std::string& reasonOrDescription);
  bool CreateSharedTexture(uint32_t width, uint32_t height, std::string& reason);
  bool PresentFrame();
  void SelfCheck();
  void RtssCheck();
  void ReleaseShared(bool glAlive);
  void TearDown(bool glAlive);
  void Fail(const std::string& reason);  // per-frame failure
  void Log(int level, std::string_view line) const;

  PresentPathOptions options_;
  SharingMethods* methods_;
  std::atomic<PresentState> state_{PresentState::kNotSetUp};
  // Set by a deletion of the set-up context on a thread where it was not
  // current; the next swap drops the Direct3D objects without GL calls.
  std::atomic<bool> contextLost_{false};
  std::atomic<void*> setUpContext_{nullptr};

  PresentGl gl_;
  bool glLoaded_ = false;
  HWND window_ = nullptr;
  HMODULE dxgiModule_ = nullptr;
  HMODULE d3d11Module_ = nullptr;
  ID3D11Device* device_ = nullptr;
  ID3D11DeviceContext* context_ = nullptr;
  IDXGISwapChain1* swapChain_ = nullptr;
  ID3D11Texture2D* backBuffer_ = nullptr;
  ID3D11Texture2D* sharedTexture_ = nullptr;
  std::unique_ptr<SharedFrame> frame_;
  uint32_t glTexture_ = 0;
  uint32_t framebuffer_ = 0;
  uint32_t width_ = 0;
  uint32_t height_ = 0;

  uint64_t lastRtssCheck_ = 0;
  bool rtssDone_ = false;

  std::atomic<uint64_t> frames_{0};
  std::atomic<uint64_t> glCopyTicks_{0};
  std::atomic<uint64_t> d3dTicks_{0};
  std::atomic<uint64_t> resizes_{0};
  std::atomic<uint64_t> skipped_{0};
};

}  // namespace tamrisk

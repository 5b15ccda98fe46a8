#include "present/present_path_win.h"

#include <dxgi1_6.h>

#include "core/log_format.h"
#include "core/sole_writer.h"
#include "core/wide_text.h"
#include "present/rtss_check.h"
#include "present/self_check.h"
#include "profiler/clock.h"
#include "render/gl_pack_state.h"

namespace tamrisk {
namespace {

using CreateFactoryFunction = HRESULT(WINAPI*)(REFIID riid, void** factory);
constexpr uint64_t kSelfCheckFrame = 119;  // the 120th presented frame
// Frames between looks at the clock for the RTSS check; at 128 frames a second that is two looks a
// second, and RtssCheckDue then decides by elapsed time.
constexpr uint64_t kRtssCheckEvery = 64;

// Nulls the pointer after giving up the reference, so clean-up can run over objects that were
// never made or are already released.
template <typename T>
void Release(T*& object) {
  if (object != nullptr) object->Release();
  object = nullptr;
}

// If the last error is 0 this gives S_OK, which FAILED does not catch; that is why the callers
// also test the pointer they wanted.
HRESULT LastErrorResult() { return HRESULT_FROM_WIN32(GetLastError()); }

}  // namespace

PresentPath::PresentPath(const PresentPathOptions& options)
    : options_(options), methods_(options.methods != nullptr ? options.methods : &DriverSharingMethods()) {}

// Nothing here establishes that the set-up context is current, so GL is treated as gone and the
// framebuffer name is not deleted.
PresentPath::~PresentPath() { TearDown(false); }

void PresentPath::Log(int level, std::string_view line) const {
  if (options_.log != nullptr) options_.log(level, line);
}

// The values are loaded one by one, so a reading taken during a swap from another thread can hold
// a new frame count with the old tick totals.
PresentCounters PresentPath::Read() const {
  const PresentState state = State();
  PresentCounters c;
  c.active = state == PresentState::kActive;
  c.fallback = state == PresentState::kFallbackToGl;
  c.frames = frames_.load(std::memory_order_relaxed);
  c.glCopyTicks = glCopyTicks_.load(std::memory_order_relaxed);
  c.d3dTicks = d3dTicks_.load(std::memory_order_relaxed);
  c.resizes = resizes_.load(std::memory_order_relaxed);
  c.skipped = skipped_.load(std::memory_order_relaxed);
  return c;
}

// Changes only the state and releases nothing. Called before the first swap, it keeps SetUp from
// ever running.
void PresentPath::StayOnGl() { state_.store(PresentState::kFallbackToGl, std::memory_order_release); }

// PresentFrame's answer decides who shows the frame: true means it is dealt with, false sends the
// same frame on to GL, whose back buffer still holds it. Nothing may escape to the game, which
// called what it takes for an SDL function.
void PresentPath::Swap(void* window) noexcept {
  try {
    const PresentState state = State();
    if (state == PresentState::kFallbackToGl) {
      // ContextDeleted leaves this flag when it could not clean up itself. The exchange lets one
      // swap take the job, and false keeps TearDown from deleting names of a context that is gone.
      if (contextLost_.exchange(false, std::memory_order_acq_rel)) TearDown(false);
      options_.passOn(window);
      return;
    }
    if (state == PresentState::kNotSetUp) {
      std::string text;
      switch (SetUp(text)) {
        // The state stays as it is, so the next swap tries the set-up again.
        case SetUpAnswer::kNotYet:
          options_.passOn(window);
          return;
        case SetUpAnswer::kFailed:
          // SetUp leaves half-made objects in the members for this call. If even the GL exports
          // were missing, framebuffer_ is 0 and frame_ is null, so no null GL pointer gets called.
          TearDown(true);
          state_.store(PresentState::kFallbackToGl, std::memory_order_release);
          Log(kWarn, "DXGI present not used: " + text);
          options_.passOn(window);
          return;
        case SetUpAnswer::kReady:
          // Control goes on to PresentFrame, so the swap that finished the set-up also shows its
          // frame through Direct3D.
          state_.store(PresentState::kActive, std::memory_order_release);
          Log(kInfo, "DXGI present: " + text);
          break;
      }
    }
    if (!PresentFrame()) options_.passOn(window);
  } catch (...) {
    // Only an allocation can throw here; the objects may be half made, so
    // they are left alone and the game presents on its own.
    const bool first = state_.exchange(PresentState::kFallbackToGl) != PresentState::kFallbackToGl;
    // Building or writing the message may allocate and throw again; an exception leaving this
    // noexcept function would end the process.
    try {
      if (first) Log(kWarn, "DXGI present: out of memory; GL presents from now on");
    } catch (...) {
    }
    options_.passOn(window);
  }
}

// The hook calls this before the real deletion, so a context that is current here still exists and
// its names can be deleted.
void PresentPath::ContextDeleted(void* context) noexcept {
  if (context == nullptr || context != setUpContext_.load(std::memory_order_acquire)) return;
  // setUpContext_ keeps its value after a teardown, so this test stops a second clean-up when the
  // context is deleted after a fallback.
  if (State() != PresentState::kActive) return;
  // The GL names belong to that context: with it current here they can be
  // deleted now; otherwise they may already stand for another context's
  // objects, so they are only forgotten and the swap drops the rest.
  if (gl_.getCurrentContext() == context) {
    TearDown(true);
    state_.store(PresentState::kFallbackToGl, std::memory_order_release);
    return;
  }
  // Set before the state, so that a swap that already sees the fallback also finds the clean-up
  // waiting.
  contextLost_.store(true, std::memory_order_release);
  state_.store(PresentState::kFallbackToGl, std::memory_order_release);
}

// Builds everything in order of dependence: GL functions, window checks, factory, adapter, device,
// swapchain, shared texture. The kNotYet answers come before any Direct3D object exists, so a
// retry starts afresh. On failure the local factory and adapter are released here, while objects
// held in members are left to the caller's TearDown.
PresentPath::SetUpAnswer PresentPath::SetUp(std::string& text) {
  if (!glLoaded_ && !LoadPresentGlExports(gl_, text)) return SetUpAnswer::kFailed;
  // Retries after kNotYet skip the export lookup.
  glLoaded_ = true;
  HGLRC context = gl_.getCurrentContext();
  HDC dc = gl_.getCurrentDC();
  if (context == nullptr || dc == nullptr) return SetUpAnswer::kNotYet;
  if (!LoadPresentGlFramebuffers(gl_, text)) return SetUpAnswer::kFailed;

  // Both methods are asked about whatever the preference is, because interopOffered is needed
  // again further down if the memory object fails.
  const bool memoryOffered = methods_->Offered(SharingMethod::kMemoryObject, gl_);
  const bool interopOffered = methods_->Offered(SharingMethod::kNvInterop, gl_);
  const std::optional<SharingMethod> method =
      ChooseSharingMethod(memoryOffered, interopOffered, options_.preferMemoryObject);
  if (!method) {
    text = "the GL driver has neither GL_EXT_memory_object_win32 with keyed mutexes nor WGL_NV_DX_interop2";
    return SetUpAnswer::kFailed;
  }

  HWND window = WindowFromDC(dc);
  RECT client{};
  if (window == nullptr || !GetClientRect(window, &client)) {
    text = "no window behind the GL context";
    return SetUpAnswer::kFailed;
  }
  const auto width = static_cast<uint32_t>(client.right - client.left);
  const auto height = static_cast<uint32_t>(client.bottom - client.top);
  // A minimised window has an empty client area; a swapchain size of 0 would make DXGI choose the
  // size itself.
  if (width == 0 || height == 0) return SetUpAnswer::kNotYet;

  // The sample count is a property of the bound draw framebuffer, so the window's own, name 0, is
  // bound for the query and the game's binding is put back.
  int32_t drawBinding = 0, sampleBuffers = 0;
  gl_.getIntegerv(gl_enum::kDrawFramebufferBinding, &drawBinding);
  gl_.bindFramebuffer(gl_enum::kDrawFramebuffer, 0);
  gl_.getIntegerv(gl_enum::kSampleBuffers, &sampleBuffers);
  gl_.bindFramebuffer(gl_enum::kDrawFramebuffer, static_cast<uint32_t>(drawBinding));
  // GL refuses to blit from a multisampled framebuffer to a single-sampled one when the rectangles
  // differ, and PresentFrame's blit flips the rows.
  if (sampleBuffers != 0) {
    text = "the window's framebuffer is multisampled";
    return SetUpAnswer::kFailed;
  }

  // Loaded here, not imported: a game presenting natively never maps them.
  if (dxgiModule_ == nullptr) dxgiModule_ = LoadLibraryW(L"dxgi.dll");
  if (d3d11Module_ == nullptr) d3d11Module_ = LoadLibraryW(L"d3d11.dll");
  const auto createFactory = reinterpret_cast<CreateFactoryFunction>(
      dxgiModule_ ? reinterpret_cast<void*>(GetProcAddress(dxgiModule_, "CreateDXGIFactory1")) : nullptr);
  IDXGIFactory2* factory = nullptr;
  const HRESULT factoryResult =
      createFactory ? createFactory(__uuidof(IDXGIFactory2), reinterpret_cast<void**>(&factory)) : LastErrorResult();
  if (FAILED(factoryResult) || factory == nullptr) {
    text = "CreateDXGIFactory1 failed (" + HresultText(factoryResult) + ")";
    return SetUpAnswer::kFailed;
  }

  // Stays FALSE when the factory has no IDXGIFactory5, so an older system and a refusal end in the
  // same failure below.
  BOOL tearing = FALSE;
  IDXGIFactory5* factory5 = nullptr;
  if (SUCCEEDED(factory->QueryInterface(__uuidof(IDXGIFactory5), reinterpret_cast<void**>(&factory5)))) {
    if (FAILED(factory5->CheckFeatureSupport(DXGI_FEATURE_PRESENT_ALLOW_TEARING, &tearing, sizeof tearing)))
      tearing = FALSE;
    factory5->Release();
  }
  if (!tearing) {
    factory->Release();
    text = "this system does not allow tearing presents (needs Windows 10 1703 or later)";
    return SetUpAnswer::kFailed;
  }

  const char* vendor = reinterpret_cast<const char*>(gl_.getString(gl_enum::kVendor));
  AdapterPick pick(WantedVendorId(vendor != nullptr ? vendor : ""));
  IDXGIAdapter1* adapter = nullptr;
  std::string adapterName;
  // Offer answers true when the candidate should replace the current pick, whose reference is then
  // dropped. `adapter` thus holds one reference at most, and rejected candidates are released at
  // once. The loop ends when the pick is settled or the adapters run out.
  for (UINT i = 0; !pick.Done(); ++i) {
    IDXGIAdapter1* candidate = nullptr;
    if (factory->EnumAdapters1(i, &candidate) == DXGI_ERROR_NOT_FOUND || candidate == nullptr) break;
    DXGI_ADAPTER_DESC1 desc{};
    const bool described = SUCCEEDED(candidate->GetDesc1(&desc));
    if (described && pick.Offer(i, {desc.VendorId, (desc.Flags & DXGI_ADAPTER_FLAG_SOFTWARE) != 0})) {
      Release(adapter);
      adapter = candidate;
      adapterName = WideToUtf8(desc.Description);
    } else {
      candidate->Release();
    }
  }
  if (adapter == nullptr) {
    factory->Release();
    text = "no hardware DXGI adapter";
    return SetUpAnswer::kFailed;
  }

  const auto createDevice = reinterpret_cast<PFN_D3D11_CREATE_DEVICE>(
      d3d11Module_ ? reinterpret_cast<void*>(GetProcAddress(d3d11Module_, "D3D11CreateDevice")) : nullptr);
  const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0};
  // Direct3D requires the UNKNOWN driver type when an adapter is passed; with HARDWARE the call
  // would fail.
  const HRESULT deviceResult =
      createDevice ? createDevice(adapter, D3D_DRIVER_TYPE_UNKNOWN, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT, levels,
                                  2, D3D11_SDK_VERSION, &device_, nullptr, &context_)
                   : LastErrorResult();
  // The device holds its own reference to the adapter.
  adapter->Release();
  if (FAILED(deviceResult) || device_ == nullptr || context_ == nullptr) {
    factory->Release();
    text = "D3D11CreateDevice failed (" + HresultText(deviceResult) + ")";
    return SetUpAnswer::kFailed;
  }

  // The flip model needs at least two buffers and no multisampling. The tearing flag must be set
  // at creation, or the tearing presents in PresentFrame would be refused.
  DXGI_SWAP_CHAIN_DESC1 chain{};
  chain.Width = width;
  chain.Height = height;
  chain.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
  chain.Stereo = FALSE;
  chain.SampleDesc.Count = 1;
  chain.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
  chain.BufferCount = 2;
  chain.Scaling = DXGI_SCALING_STRETCH;
  chain.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
  chain.AlphaMode = DXGI_ALPHA_MODE_IGNORE;
  chain.Flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING;
  const HRESULT chainResult = factory->CreateSwapChainForHwnd(device_, window, &chain, nullptr, nullptr, &swapChain_);
  // Keeps DXGI from acting on Alt+Enter and window changes, so full-screen switching stays with
  // the game.
  if (SUCCEEDED(chainResult)) factory->MakeWindowAssociation(window, DXGI_MWA_NO_WINDOW_CHANGES | DXGI_MWA_NO_ALT_ENTER);
  factory->Release();
  if (FAILED(chainResult) || swapChain_ == nullptr) {
    text = "CreateSwapChainForHwnd failed (" + HresultText(chainResult) +
           "; another swapchain on the window, such as the driver's \"layered on DXGI\" present?)";
    return SetUpAnswer::kFailed;
  }
  window_ = window;
  // PresentFrame and ContextDeleted compare against this value to tell whether the GL names made
  // from here on belong to the context at hand.
  setUpContext_.store(context, std::memory_order_release);

  frame_ = methods_->Make(*method, gl_);
  if (frame_ == nullptr) {
    text = "the GL driver has neither GL_EXT_memory_object_win32 with keyed mutexes nor WGL_NV_DX_interop2";
    return SetUpAnswer::kFailed;
  }
  if (!frame_->Open(device_, text)) return SetUpAnswer::kFailed;
  std::string reason;
  if (!CreateSharedTexture(width, height, reason)) {
    // Only a failed memory object has a second choice, and only if the driver offers the interop;
    // otherwise the first reason stands.
    if (frame_->Method() != SharingMethod::kMemoryObject || !interopOffered) {
      text = reason;
      return SetUpAnswer::kFailed;
    }
    Log(kWarn, "DXGI present: sharing the frame through a GL memory object failed (" + reason +
                   "); WGL_NV_DX_interop2 instead");
    // The failed attempt may have left a back buffer reference and a texture, which the second
    // CreateSharedTexture would overwrite without releasing. They go before the method object is
    // closed and replaced.
    ReleaseShared(true);
    frame_->Close(true);
    frame_ = methods_->Make(SharingMethod::kNvInterop, gl_);
    if (frame_ == nullptr) {
      text = reason;
      return SetUpAnswer::kFailed;
    }
    if (!frame_->Open(device_, text)) return SetUpAnswer::kFailed;
    if (!CreateSharedTexture(width, height, text)) return SetUpAnswer::kFailed;
  }
  text = SetupDescription(adapterName, width, height, frame_->Method());
  return SetUpAnswer::kReady;
}

// Makes the parts that depend on the window size, for both set-up and resize. It expects the old
// ones released and the swapchain already at this size. On failure it leaves partial results in
// the members, which the callers clean up.
bool PresentPath::CreateSharedTexture(uint32_t width, uint32_t height, std::string& reason) {
  HRESULT hr = swapChain_->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&backBuffer_));
  if (FAILED(hr)) {
    reason = "swapchain GetBuffer failed (" + HresultText(hr) + ")";
    return false;
  }
  D3D11_TEXTURE2D_DESC desc{};
  desc.Width = width;
  desc.Height = height;
  desc.MipLevels = 1;
  desc.ArraySize = 1;
  desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
  desc.SampleDesc.Count = 1;
  desc.Usage = D3D11_USAGE_DEFAULT;
  desc.BindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
  // The sharing method decides the flags, since it is the one that has to import the texture.
  desc.MiscFlags = frame_->MiscFlags();
  hr = device_->CreateTexture2D(&desc, nullptr, &sharedTexture_);
  if (FAILED(hr)) {
    reason = "CreateTexture2D failed (" + HresultText(hr) + ")";
    return false;
  }
  if (!frame_->Import(sharedTexture_, width, height, glTexture_, reason)) return false;

  // The framebuffer name outlives resizes; only its attached texture changes.
  if (framebuffer_ == 0) gl_.genFramebuffers(1, &framebuffer_);
  int32_t drawBinding = 0;
  gl_.getIntegerv(gl_enum::kDrawFramebufferBinding, &drawBinding);
  if (!frame_->LockGl()) {
    reason = "the shared texture could not be locked for GL";
    return false;
  }
  gl_.bindFramebuffer(gl_enum::kDrawFramebuffer, framebuffer_);
  gl_.framebufferTexture2D(gl_enum::kDrawFramebuffer, gl_enum::kColorAttachment0, gl_enum::kTexture2d, glTexture_, 0);
  const uint32_t status = gl_.checkFramebufferStatus(gl_enum::kDrawFramebuffer);
  gl_.bindFramebuffer(gl_enum::kDrawFramebuffer, static_cast<uint32_t>(drawBinding));
  // Unlocks with 0 because GL has the next turn; after the blit PresentFrame unlocks with 1, where
  // Direct3D comes next.
  frame_->UnlockGl(0);
  if (status != gl_enum::kFramebufferComplete) {
    reason = FormatNarrow("the shared texture's framebuffer is incomplete (status %u)", status);
    return false;
  }
  // Stored only on success, so these always give the size of a complete texture, or 0 after
  // ReleaseShared.
  width_ = width;
  height_ = height;
  return true;
}

// Drops only what depends on the size and keeps the device, swapchain and framebuffer. GL's hold
// on the texture is given up before the texture itself.
void PresentPath::ReleaseShared(bool glAlive) {
  if (frame_ != nullptr) frame_->ReleaseShared(glAlive);
  glTexture_ = 0;
  Release(sharedTexture_);
  Release(backBuffer_);
  width_ = height_ = 0;
}

// Releases in reverse order of making, so nothing outlives what it was built on. It can run at any
// stage of set-up or twice, as it skips what is null. With glAlive true the set-up context must be
// current. The loaded DLLs and the counters stay.
void PresentPath::TearDown(bool glAlive) {
  ReleaseShared(glAlive);
  if (glAlive && framebuffer_ != 0) gl_.deleteFramebuffers(1, &framebuffer_);
  framebuffer_ = 0;
  if (frame_ != nullptr) frame_->Close(glAlive);
  frame_.reset();
  Release(swapChain_);
  Release(context_);
  Release(device_);
  window_ = nullptr;
}

// Called from PresentFrame after its context check, so the GL names can be deleted. Callers return
// false next, and the same frame then goes out through GL.
void PresentPath::Fail(const std::string& reason) {
  TearDown(true);
  state_.store(PresentState::kFallbackToGl, std::memory_order_release);
  Log(kWarn, "DXGI present: " + reason + "; GL presents from now on");
}

bool PresentPath::PresentFrame() {
  // A frame swapped from another context has none of this context's names.
  if (gl_.getCurrentContext() != setUpContext_.load(std::memory_order_relaxed)) return false;
  RECT client{};
  if (!GetClientRect(window_, &client)) {
    Fail("the window is gone");
    return false;
  }
  const auto width = static_cast<uint32_t>(client.right - client.left);
  const auto height = static_cast<uint32_t>(client.bottom - client.top);
  if (width == 0 || height == 0) {
    AddAsSoleWriter(skipped_, 1);
    return true;
  }
  if (width != width_ || height != height_) {
    ReleaseShared(true);
    const HRESULT hr = swapChain_->ResizeBuffers(0, width, height, DXGI_FORMAT_UNKNOWN,
                                                 DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING);
    if (FAILED(hr)) {
      Fail("ResizeBuffers failed (" + HresultText(hr) + ")");
      return false;
    }
    std::string reason;
    if (!CreateSharedTexture(width, height, reason)) {
      Fail(reason);
      return false;
    }
    AddAsSoleWriter(resizes_, 1);
  }

  const uint64_t t0 = ReadTsc();
  if (!frame_->LockGl()) {
    Fail("the shared texture could not be locked for GL");
    return false;
  }
  int32_t readBinding = 0, drawBinding = 0, readBuffer = 0;
  uint8_t mask[4] = {1, 1, 1, 1};
  gl_.getIntegerv(gl_enum::kReadFramebufferBinding, &readBinding);
  gl_.getIntegerv(gl_enum::kDrawFramebufferBinding, &drawBinding);
  gl_.getBooleanv(gl_enum::kColorWritemask, mask);
  const bool scissor = gl_.isEnabled(gl_enum::kScissorTest) != 0;
  const bool srgb = gl_.isEnabled(gl_enum::kFramebufferSrgb) != 0;
  gl_.bindFramebuffer(gl_enum::kReadFramebuffer, 0);
  gl_.getIntegerv(gl_enum::kReadBuffer, &readBuffer);

  gl_.readBuffer(gl_enum::kBack);
  gl_.bindFramebuffer(gl_enum::kDrawFramebuffer, framebuffer_);
  if (scissor) gl_.disable(gl_enum::kScissorTest);
  if (srgb) gl_.disable(gl_enum::kFramebufferSrgb);
  gl_.colorMask(1, 1, 1, 1);
  const auto w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
  // Destination rows reversed: GL's bottom-up rows become Direct3D's top-down ones.
  gl_.blitFramebuffer(0, 0, w, h, 0, h, w, 0, gl_enum::kColorBufferBit, gl_enum::kNearest);

  gl_.colorMask(mask[0], mask[1], mask[2], mask[3]);
  if (srgb) gl_.enable(gl_enum::kFramebufferSrgb);
  if (scissor) gl_.enable(gl_enum::kScissorTest);
  gl_.readBuffer(static_cast<uint32_t>(readBuffer));
  gl_.bindFramebuffer(gl_enum::kReadFramebuffer, static_cast<uint32_t>(readBinding));
  gl_.bindFramebuffer(gl_enum::kDrawFramebuffer, static_cast<uint32_t>(drawBinding));
  frame_->UnlockGl(1);
  const uint64_t t1 = ReadTsc();

  const HRESULT acquired = frame_->AcquireD3d();
  if (acquired != S_OK) {
    Fail("the shared texture could not be taken over by D3D11 (" + HresultText(acquired) + ")");
    return false;
  }
  if (frames_.load(std::memory_order_relaxed) == kSelfCheckFrame) SelfCheck();
  context_->CopyResource(backBuffer_, sharedTexture_);
  frame_->ReleaseD3d();
  const HRESULT presented = swapChain_->Present(0, DXGI_PRESENT_ALLOW_TEARING);
  const uint64_t t2 = ReadTsc();
  if (FAILED(presented)) {
    Fail("Present failed (" + HresultText(presented) + ")");
    return false;
  }

  AddAsSoleWriter(frames_, 1);
  AddAsSoleWriter(glCopyTicks_, t1 - t0);
  AddAsSoleWriter(d3dTicks_, t2 - t1);
  if (!rtssDone_ && frames_.load(std::memory_order_relaxed) % kRtssCheckEvery == 0) RtssCheck();
  return true;
}

// Compares sample pixels of GL's back buffer with the shared texture to show that the copy arrives
// with the right rows and colours. A staging copy is needed because the CPU cannot map a
// default-usage texture. The result is only logged; a mismatch does not stop the presenting.
void PresentPath::SelfCheck() {
  D3D11_TEXTURE2D_DESC desc{};
  sharedTexture_->GetDesc(&desc);
  desc.Usage = D3D11_USAGE_STAGING;
  desc.BindFlags = 0;
  desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  desc.MiscFlags = 0;
  ID3D11Texture2D* copy = nullptr;
  if (FAILED(device_->CreateTexture2D(&desc, nullptr, &copy))) {
    Log(kWarn, "DXGI present self-check: no staging texture");
    return;
  }
  context_->CopyResource(copy, sharedTexture_);
  D3D11_MAPPED_SUBRESOURCE mapped{};
  // Without the do-not-wait flag, Map blocks until the GPU has finished the copy, a stall this one
  // frame accepts.
  if (FAILED(context_->Map(copy, 0, D3D11_MAP_READ, 0, &mapped))) {
    copy->Release();
    Log(kWarn, "DXGI present self-check: cannot map the copy");
    return;
  }

  int32_t readBinding = 0, packBinding = 0, readBuffer = 0;
  gl_.getIntegerv(gl_enum::kReadFramebufferBinding, &readBinding);
  gl_.getIntegerv(gl_enum::kPixelPackBufferBinding, &packBinding);
  gl_.bindFramebuffer(gl_enum::kReadFramebuffer, 0);
  gl_.getIntegerv(gl_enum::kReadBuffer, &readBuffer);
  gl_.readBuffer(gl_enum::kBack);
  // With a pack buffer bound, readPixels would take the address of `pixel` as an offset into that
  // buffer.
  gl_.bindBuffer(gl_enum::kPixelPackBuffer, 0);
  // The game's pack settings would move a one-pixel read past `pixel`.
  const PackStore pack = SetDefaultPackStore(gl_);

  SelfCheckTally tally;
  const auto* texels = static_cast<const uint8_t*>(mapped.pData);
  for (const SamplePoint& point : SelfCheckPoints(width_, height_)) {
    uint8_t pixel[4] = {};
    gl_.readPixels(static_cast<int32_t>(point.x), static_cast<int32_t>(point.glY), 1, 1, gl_enum::kRgba,
                   gl_enum::kUnsignedByte, pixel);
    // Rows lie RowPitch bytes apart, which can exceed width * 4. With a pitch of 7680, the point x
    // 10, y 2 starts at 2 * 7680 + 10 * 4 = 15400.
    const uint8_t* texel = texels + static_cast<size_t>(point.y) * mapped.RowPitch + static_cast<size_t>(point.x) * 4;
    // Alpha is left out; the swapchain ignores it.
    tally.Add(point, {pixel[0], pixel[1], pixel[2]}, {texel[0], texel[1], texel[2]});
  }

  RestorePackStore(gl_, pack);
  gl_.bindBuffer(gl_enum::kPixelPackBuffer, static_cast<uint32_t>(packBinding));
  gl_.readBuffer(static_cast<uint32_t>(readBuffer));
  gl_.bindFramebuffer(gl_enum::kReadFramebuffer, static_cast<uint32_t>(readBinding));
  context_->Unmap(copy, 0);
  copy->Release();
  Log(tally.AllMatch() ? kInfo : kWarn, tally.Line());
}

// Repeats at intervals until there is a final answer, then sets rtssDone_ so PresentFrame stops
// calling it.
void PresentPath::RtssCheck() {
  const uint64_t now = ReadTsc();
  if (!RtssCheckDue(now, lastRtssCheck_, TscHz())) return;
  lastRtssCheck_ = now;
  if (options_.readRtss == nullptr) {
    rtssDone_ = true;
    return;
  }
  const RtssReading reading = options_.readRtss();
  const RtssCheckAnswer answer = DecideRtssCheck(reading);
  // Leaves rtssDone_ false, so a later frame reads again.
  if (answer == RtssCheckAnswer::kLater) return;
  rtssDone_ = true;
  const std::string line = RtssCheckLine(answer, reading);
  if (!line.empty()) Log(answer == RtssCheckAnswer::kHookedD3d11 ? kInfo : kWarn, line);
}

}  // namespace tamrisk

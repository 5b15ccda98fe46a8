// The present path over wine's Direct3D 11 on a real GL window. The GL side of
// the sharing is done in software: a plain GL texture that is read back and
// uploaded into the Direct3D texture when GL hands the frame over.
#include "present/present_path_win.h"

#include <windows.h>
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "core/log_format.h"
#include "render/gl_pack_state.h"

namespace tamrisk {
namespace {

// The GL/gl.h that comes with Windows covers GL 1.1, which has no framebuffer objects, so these
// values and the entry points loaded in SetUp are supplied by hand.
constexpr GLenum kFramebufferSrgb = 0x8DB9;
constexpr GLenum kReadFramebuffer = 0x8CA8, kDrawFramebuffer = 0x8CA9;
constexpr GLenum kReadFramebufferBinding = 0x8CAA, kDrawFramebufferBinding = 0x8CA6;

// Collects the log. Count compares level and whole text exactly, so an expected count of 1 catches
// a missing, reworded or repeated line alike; Dump is there for failure messages.
struct Lines {
  std::vector<std::pair<int, std::string>> all;
  int Count(int level, const std::string& text) const {
    int n = 0;
    for (const auto& [l, t] : all) n += l == level && t == text;
    return n;
  }
  std::string Dump() const {
    std::string s;
    for (const auto& [l, t] : all) s += std::to_string(l) + " " + t + "\n";
    return s;
  }
};
// The callbacks below are free functions with no way to the fixture, so they share these globals.
// SetUp sets them for each test, and TearDown clears the line collector once the path is gone.
Lines* g_lines = nullptr;
int g_passedOn = 0;
HDC g_dc = nullptr;

void CollectLine(int level, std::string_view line) { g_lines->all.emplace_back(level, std::string(line)); }
// Stands in for GL's own present. The count tells a test how many frames the path handed back to
// GL rather than presenting or dropping them.
void PassOn(void*) {
  ++g_passedOn;
  SwapBuffers(g_dc);
}
RtssReading HookedAsD3d11() {
  RtssReading r;
  r.mappingPresent = r.processFound = true;
  r.api = 7;
  return r;
}

// What a test makes the software sharing do.
struct FrameScript {
  // Indexed by the SharingMethod cast to int: 0 is the GL memory object, 1 is WGL_NV_DX_interop2.
  bool failImport[2] = {false, false};  // per method
  bool failLock = false;
  HRESULT acquire = S_OK;
  bool skipFlip = false;  // uploads GL's rows bottom-up, as a missing flip would
  // observations
  uint32_t importWidth = 0, importHeight = 0;
  // Count releases that still held a texture, split by whether the caller said its GL context was
  // usable. They live in the script because the frame itself may be gone when the test looks.
  int releasedAlive = 0, releasedDead = 0;
  std::vector<GLuint> madeTextures;
};

// Replaces driver sharing with a copy through memory. Open fetches the D3D context, Import makes
// the GL texture that the frame is drawn into, and UnlockGl with key 1 moves its pixels to the D3D
// texture. target_ is borrowed without a reference, so ReleaseShared has to drop it before the
// texture goes away.
class SoftwareFrame final : public SharedFrame {
 public:
  SoftwareFrame(SharingMethod method, FrameScript& script) : method_(method), script_(script) {}
  // Passing false means no GL call is made here, as the owning context may no longer be current.
  // After an earlier ReleaseShared the texture name is 0 and nothing is counted twice.
  ~SoftwareFrame() override { ReleaseShared(false); }

  SharingMethod Method() const override { return method_; }
  bool Open(ID3D11Device* device, std::string&) override {
    // GetImmediateContext adds a reference, which Close gives back.
    device->GetImmediateContext(&context_);
    return true;
  }
  UINT MiscFlags() const override { return 0; }
  bool Import(ID3D11Texture2D* texture, uint32_t width, uint32_t height, uint32_t& glTexture,
              std::string& reason) override {
    if (script_.failImport[static_cast<int>(method_)]) {
      reason = "test refusal";
      return false;
    }
    // The game's texture binding is saved and put back, since a swap must leave GL state as it
    // found it. UnlockGl does the same.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, bound);
    target_ = texture;
    width_ = width;
    height_ = height;
    script_.importWidth = width;
    script_.importHeight = height;
    script_.madeTextures.push_back(texture_);
    glTexture = texture_;
    return true;
  }
  bool LockGl() override { return !script_.failLock; }
  void UnlockGl(uint64_t key) override {
    // Key 1 marks the frame as handed to D3D. Unlocking with another key leaves the D3D texture as
    // it was.
    if (key != 1) return;
    std::vector<uint8_t> pixels(static_cast<size_t>(width_) * height_ * 4);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, texture_);
    // A driver's sharing does not go through the pack state; this copy must not either.
    struct {
      decltype(&glGetIntegerv) getIntegerv;
      decltype(&glPixelStorei) pixelStorei;
    } const pack{glGetIntegerv, glPixelStorei};
    const PackStore saved = SetDefaultPackStore(pack);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    RestorePackStore(pack, saved);
    glBindTexture(GL_TEXTURE_2D, bound);
    // Reverses the order of the rows but not the pixels within them: at height 120, row 0 takes
    // row 119 and row 119 takes row 0.
    if (script_.skipFlip) {
      std::vector<uint8_t> flipped(pixels.size());
      const size_t row = width_ * 4;
      for (uint32_t y = 0; y < height_; ++y)
        std::copy_n(&pixels[(height_ - 1 - y) * row], row, &flipped[y * row]);
      pixels.swap(flipped);
    }
    // The rows are packed tightly, so the pitch is width x 4 bytes, 640 at width 160.
    // UpdateSubresource has taken its copy by the time it returns, so the local buffer may go out
    // of scope.
    context_->UpdateSubresource(target_, 0, nullptr, pixels.data(), width_ * 4, 0);
  }
  HRESULT AcquireD3d() override { return script_.acquire; }
  void ReleaseD3d() override {}
  // A texture name means something just within its own context. With glAlive false the same number
  // may belong to another context's texture, so the name is forgotten without a delete. Clearing
  // it also makes a second call harmless to the counters.
  void ReleaseShared(bool glAlive) override {
    if (texture_ != 0) {
      if (glAlive) {
        glDeleteTextures(1, &texture_);
        ++script_.releasedAlive;
      } else {
        ++script_.releasedDead;
      }
    }
    texture_ = 0;
    target_ = nullptr;
  }
  void Close(bool) override {
    if (context_) context_->Release();
    context_ = nullptr;
  }

 private:
  SharingMethod method_;
  FrameScript& script_;
  ID3D11DeviceContext* context_ = nullptr;
  ID3D11Texture2D* target_ = nullptr;
  GLuint texture_ = 0;
  uint32_t width_ = 0, height_ = 0;
};

class SoftwareMethods final : public SharingMethods {
 public:
  explicit SoftwareMethods(FrameScript& script) : script_(script) {}
  // By default just the memory object is on offer, so a refusal has no second method to turn to
  // unless a test enables index 1.
  bool offered[2] = {true, false};
  bool Offered(SharingMethod method, const PresentGl&) override { return offered[static_cast<int>(method)]; }
  std::unique_ptr<SharedFrame> Make(SharingMethod method, const PresentGl&) override {
    return std::make_unique<SoftwareFrame>(method, script_);
  }

 private:
  FrameScript& script_;
};

bool RegisterClassOnce() {
  // The static runs the lambda once per process and keeps its result: registering the same class
  // name again would fail in the second test. CS_OWNDC gives each window a device context of its
  // own, so the one from GetDC stays usable for the window's whole life.
  static const bool ok = [] {
    WNDCLASSW c{};
    c.style = CS_OWNDC;
    c.lpfnWndProc = DefWindowProcW;
    c.hInstance = GetModuleHandleW(nullptr);
    c.lpszClassName = L"PresentPathTest";
    return RegisterClassW(&c) != 0;
  }();
  return ok;
}

// Handles whatever is queued for this thread's windows and returns without waiting when the queue
// is empty.
void Pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

template <typename F>
F Proc(const char* name) {
  // wglGetProcAddress needs a current GL context and gives null for an unknown name, so call this
  // after wglMakeCurrent. The step through void* avoids a direct cast between unrelated function
  // types.
  return reinterpret_cast<F>(reinterpret_cast<void*>(wglGetProcAddress(name)));
}

class PresentPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_lines = &lines;
    g_passedOn = 0;
    ASSERT_TRUE(RegisterClassOnce());
    // A popup without a border has a client area equal to its window size, so the frames are
    // exactly 160 x 120, the size the ready line is matched against.
    window = CreateWindowExW(0, L"PresentPathTest", L"present", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight,
                             nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    dc = g_dc = GetDC(window);
    PIXELFORMATDESCRIPTOR f{};
    f.nSize = sizeof f;
    f.nVersion = 1;
    f.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    f.iPixelType = PFD_TYPE_RGBA;
    f.cColorBits = 32;
    // The pixel format has to be set before wglCreateContext, which takes it from the device
    // context.
    ASSERT_TRUE(SetPixelFormat(dc, ChoosePixelFormat(dc, &f), &f));
    context = wglCreateContext(dc);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(wglMakeCurrent(dc, context));
    genFramebuffers = Proc<void(APIENTRY*)(GLsizei, GLuint*)>("glGenFramebuffers");
    bindFramebuffer = Proc<void(APIENTRY*)(GLenum, GLuint)>("glBindFramebuffer");
    isFramebuffer = Proc<GLboolean(APIENTRY*)(GLuint)>("glIsFramebuffer");
    ASSERT_NE(bindFramebuffer, nullptr);
    Pump();
  }
  void TearDown() override {
    // The path goes first, while its context is still current and the line collector is still set,
    // because its destruction may use both.
    path.reset();
    wglMakeCurrent(nullptr, nullptr);
    if (context) wglDeleteContext(context);
    if (window) DestroyWindow(window);
    g_lines = nullptr;
  }

  // Builds the path at first use, so a test can change script, methods or the window beforehand.
  // Later calls return the same object.
  PresentPath& Path() {
    if (!path) {
      PresentPathOptions options;
      options.preferMemoryObject = true;
      options.passOn = PassOn;
      options.log = CollectLine;
      options.methods = &methods;
      options.readRtss = HookedAsD3d11;
      path = std::make_unique<PresentPath>(options);
    }
    return *path;
  }

  // A frame of 8 x 8 cells, each of its own colour.
  void Draw() {
    RECT client;
    GetClientRect(window, &client);
    const int w = client.right, h = client.bottom;
    glEnable(GL_SCISSOR_TEST);
    for (int row = 0; row < 8; ++row)
      for (int col = 0; col < 8; ++col) {
        glScissor(col * w / 8, row * h / 8, w / 8 + 1, h / 8 + 1);
        glClearColor(col / 8.0f, row / 8.0f, (row * 8 + col) / 64.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
      }
    glDisable(GL_SCISSOR_TEST);
  }

  void Swap() {
    // Pending window messages are handled first, so the swap meets the window in its new size or
    // state.
    Pump();
    Path().Swap(nullptr);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      Draw();
      Swap();
    }
  }

  // Returns the first info line that matches as a whole, or an empty string. The method is pasted
  // into the regular expression, so its special characters must come escaped.
  std::string ReadyLineFor(uint32_t w, uint32_t h, const char* method) const {
    for (const auto& [level, text] : lines.all)
      if (level == kInfo && std::regex_match(text, std::regex("DXGI present: .+, " + std::to_string(w) + " x " +
                                                             std::to_string(h) +
                                                             ", flip discard, 2 buffers, tearing allowed, the frame "
                                                             "shared through " + method)))
        return text;
    return {};
  }

  static constexpr int kWidth = 160, kHeight = 120;
  Lines lines;
  // Declared before methods, which keeps a reference to it, and path comes after both. Members are
  // destroyed in reverse order, so the script outlives its users even if TearDown did not reset
  // the path.
  FrameScript script;
  SoftwareMethods methods{script};
  std::unique_ptr<PresentPath> path;
  HWND window = nullptr;
  HDC dc = nullptr;
  HGLRC context = nullptr;
  void(APIENTRY* genFramebuffers)(GLsizei, GLuint*) = nullptr;
  void(APIENTRY* bindFramebuffer)(GLenum, GLuint) = nullptr;
  GLboolean(APIENTRY* isFramebuffer)(GLuint) = nullptr;
};

// These are pieces of a regular expression, hence the escaped brackets.
const char kMemoryObject[] = "a GL memory object \\(keyed mutex\\)";
const char kInterop[] = "WGL_NV_DX_interop2";

TEST_F(PresentPathTest, ReadyThenSelfCheckMatchesAndRtssAnswers) {
  Frames(130);
  EXPECT_EQ(Path().State(), PresentState::kActive) << lines.Dump();
  EXPECT_NE(ReadyLineFor(kWidth, kHeight, kMemoryObject), "") << lines.Dump();
  EXPECT_EQ(lines.Count(kInfo, "DXGI present self-check: 16 of 16 sampled pixels match the GL frame"), 1)
      << lines.Dump();
  EXPECT_EQ(lines.Count(kInfo, "DXGI present: RTSS hooks the swapchain as D3D11 (7)"), 1) << lines.Dump();
  EXPECT_EQ(g_passedOn, 0);
  const PresentCounters c = Path().Read();
  EXPECT_TRUE(c.active);
  EXPECT_EQ(c.frames, 130u);
  EXPECT_GT(c.glCopyTicks, 0u);
  EXPECT_GT(c.d3dTicks, 0u);
}

// A game's pack settings would move the self-check's one-pixel reads past
// their destination; they are set aside for the reads and put back.
TEST_F(PresentPathTest, TheGamesPackStateNeitherMovesTheSelfCheckNorIsLost) {
  const GLenum names[] = {GL_PACK_ALIGNMENT, GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS, GL_PACK_SKIP_PIXELS};
  // With these values an RGBA read of one pixel would land (3 x 64 + 8) x 4 = 800 bytes past its
  // destination.
  const GLint values[] = {1, 64, 3, 8};
  for (size_t i = 0; i < 4; ++i) glPixelStorei(names[i], values[i]);
  Frames(121);
  EXPECT_EQ(lines.Count(kInfo, "DXGI present self-check: 16 of 16 sampled pixels match the GL frame"), 1)
      << lines.Dump();
  for (size_t i = 0; i < 4; ++i) {
    GLint value = -1;
    glGetIntegerv(names[i], &value);
    EXPECT_EQ(value, values[i]) << names[i];
  }
}

TEST_F(PresentPathTest, SelfCheckSeesAMissingFlip) {
  script.skipFlip = true;
  Frames(121);
  // The single [0-9] in the pattern allows at most 9 matches of 16, so a check that found nearly
  // everything equal would not pass as a warning. Some samples may match by chance even when the
  // picture is upside down.
  bool warned = false;
  for (const auto& [level, text] : lines.all)
    warned |= level == kWarn && std::regex_match(text, std::regex("DXGI present self-check: [0-9] of 16 sampled pixels "
                                                                  "match the GL frame; first difference at "
                                                                  "\\(20,15\\): GL [0-9,]+, D3D [0-9,]+"));
  EXPECT_TRUE(warned) << lines.Dump();
}

TEST_F(PresentPathTest, GlStateUnchangedBySwap) {
  // One frame beforehand gets the set-up out of the way, so what follows tests an ordinary swap.
  Frames(1);
  ASSERT_EQ(Path().State(), PresentState::kActive) << lines.Dump();
  GLuint fbos[2];
  genFramebuffers(2, fbos);
  Draw();
  // The read buffer is stored per framebuffer, so GL_FRONT is set while framebuffer 0 is bound,
  // and 0 has to be bound again below before it can be queried.
  bindFramebuffer(kReadFramebuffer, 0);
  glReadBuffer(GL_FRONT);
  bindFramebuffer(kReadFramebuffer, fbos[0]);
  bindFramebuffer(kDrawFramebuffer, fbos[1]);
  // Alternating channels, so a mask put back as all on, all off or shifted by one would be
  // noticed.
  glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
  glEnable(GL_SCISSOR_TEST);
  glEnable(kFramebufferSrgb);
  glGetError();
  Swap();
  GLint read = 0, draw = 0, readBuffer = 0;
  GLboolean mask[4];
  glGetIntegerv(kReadFramebufferBinding, &read);
  glGetIntegerv(kDrawFramebufferBinding, &draw);
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  EXPECT_EQ(read, static_cast<GLint>(fbos[0]));
  EXPECT_EQ(draw, static_cast<GLint>(fbos[1]));
  EXPECT_EQ(mask[0], GL_TRUE);
  EXPECT_EQ(mask[1], GL_FALSE);
  EXPECT_EQ(mask[2], GL_TRUE);
  EXPECT_EQ(mask[3], GL_FALSE);
  EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
  EXPECT_TRUE(glIsEnabled(kFramebufferSrgb));
  bindFramebuffer(kReadFramebuffer, 0);
  glGetIntegerv(GL_READ_BUFFER, &readBuffer);
  EXPECT_EQ(readBuffer, GL_FRONT);
  EXPECT_EQ(Path().Read().frames, 2u);
  EXPECT_EQ(g_passedOn, 0);
}

TEST_F(PresentPathTest, ResizePresentsAtTheNewSize) {
  Frames(3);
  ASSERT_EQ(Path().State(), PresentState::kActive) << lines.Dump();
  // Two frames follow a single change of size, and just one resize may be counted. The shared
  // texture has to be imported again at 200 x 100.
  SetWindowPos(window, nullptr, 0, 0, 200, 100, SWP_NOMOVE | SWP_NOZORDER);
  Frames(2);
  const PresentCounters c = Path().Read();
  EXPECT_EQ(c.resizes, 1u);
  EXPECT_EQ(c.frames, 5u);
  EXPECT_TRUE(c.active);
  EXPECT_EQ(script.importWidth, 200u);
  EXPECT_EQ(script.importHeight, 100u);
  EXPECT_EQ(g_passedOn, 0);
}

TEST_F(PresentPathTest, MinimisedFramesAreSkipped) {
  Frames(2);
  ShowWindow(window, SW_MINIMIZE);
  Frames(3);
  PresentCounters c = Path().Read();
  EXPECT_EQ(c.skipped, 3u);
  EXPECT_EQ(c.frames, 2u);
  EXPECT_EQ(g_passedOn, 0);  // a minimised frame is dropped, not handed to GL
  ShowWindow(window, SW_RESTORE);
  Frames(1);
  c = Path().Read();
  EXPECT_EQ(c.frames, 3u);
  EXPECT_TRUE(c.active);
}

// Differs from minimising after set-up: nothing is ready to present yet, so both frames go to GL.
// This is no failure either, so nothing is logged and the first swap after restoring sets the path
// up.
TEST_F(PresentPathTest, MinimisedAtTheFirstSwapIsNotYet) {
  ShowWindow(window, SW_MINIMIZE);
  Frames(2);
  EXPECT_EQ(Path().State(), PresentState::kNotSetUp);
  EXPECT_TRUE(lines.all.empty()) << lines.Dump();
  EXPECT_EQ(g_passedOn, 2);
  ShowWindow(window, SW_RESTORE);
  Frames(1);
  EXPECT_EQ(Path().State(), PresentState::kActive) << lines.Dump();
  EXPECT_NE(ReadyLineFor(kWidth, kHeight, kMemoryObject), "") << lines.Dump();
}

TEST_F(PresentPathTest, NoContextIsNotYet) {
  wglMakeCurrent(nullptr, nullptr);
  // Calls the path directly, as Frames would also draw, which needs a current context. The path
  // must stay in the not-set-up state, so that the next swap tries again.
  Path().Swap(nullptr);
  EXPECT_EQ(Path().State(), PresentState::kNotSetUp);
  EXPECT_TRUE(lines.all.empty()) << lines.Dump();
  wglMakeCurrent(dc, context);
  Frames(1);
  EXPECT_EQ(Path().State(), PresentState::kActive) << lines.Dump();
}

TEST_F(PresentPathTest, LockFailureFallsBackToGl) {
  Frames(2);
  script.failLock = true;
  Frames(3);
  EXPECT_EQ(lines.Count(kWarn, "DXGI present: the shared texture could not be locked for GL; GL presents from now on"),
            1)
      << lines.Dump();
  EXPECT_EQ(Path().State(), PresentState::kFallbackToGl);
  // All three frames reach GL, including the one whose lock failed, so no picture is lost at the
  // switch. The context is still current, so the shared texture is really deleted.
  EXPECT_EQ(g_passedOn, 3);
  EXPECT_EQ(Path().Read().frames, 2u);
  EXPECT_EQ(script.releasedAlive, 1);
}

TEST_F(PresentPathTest, AcquireTimeoutFallsBackToGl) {
  Frames(1);
  // WAIT_TIMEOUT is 0x102, a positive value that the SUCCEEDED macro accepts. The path has to
  // treat it as a failure all the same, or it would copy from a texture it does not hold.
  script.acquire = WAIT_TIMEOUT;
  Frames(2);
  EXPECT_EQ(lines.Count(kWarn, "DXGI present: the shared texture could not be taken over by D3D11 (0x00000102); GL "
                               "presents from now on"),
            1)
      << lines.Dump();
  EXPECT_EQ(g_passedOn, 2);
}

TEST_F(PresentPathTest, MemoryObjectRefusedSwitchesToInterop) {
  methods.offered[1] = true;
  script.failImport[0] = true;
  Frames(2);
  EXPECT_EQ(lines.Count(kWarn, "DXGI present: sharing the frame through a GL memory object failed (test refusal); "
                               "WGL_NV_DX_interop2 instead"),
            1)
      << lines.Dump();
  EXPECT_NE(ReadyLineFor(kWidth, kHeight, kInterop), "") << lines.Dump();
  // The switch happens within the first swap, so that frame is presented too and both are counted.
  EXPECT_EQ(Path().Read().frames, 2u);
}

TEST_F(PresentPathTest, NeitherMethodIsOneWarning) {
  methods.offered[0] = false;
  Frames(3);
  EXPECT_EQ(lines.Count(kWarn, "DXGI present not used: the GL driver has neither GL_EXT_memory_object_win32 with "
                               "keyed mutexes nor WGL_NV_DX_interop2"),
            1)
      << lines.Dump();
  // Three swaps give one line in total: lacking both methods is final, and the set-up is not tried
  // again as it is after a minimised start.
  EXPECT_EQ(lines.all.size(), 1u);
  EXPECT_EQ(g_passedOn, 3);
}

TEST_F(PresentPathTest, DeletingTheCurrentContextTearsDown) {
  Frames(2);
  // The context is still current here, so the GL names can be deleted properly. Teardown at the
  // game's own request is not a fault and adds no warning.
  Path().ContextDeleted(context);
  EXPECT_EQ(Path().State(), PresentState::kFallbackToGl);
  EXPECT_EQ(script.releasedAlive, 1);
  EXPECT_TRUE(lines.all.size() == 1) << lines.Dump();  // the ready line only
  Frames(2);
  EXPECT_EQ(g_passedOn, 2);
}

TEST_F(PresentPathTest, DeletingTheContextElsewhereTouchesNoGlName) {
  Frames(2);
  ASSERT_EQ(Path().State(), PresentState::kActive);
  // A new context on the window, current here; the old one is deleted while not current.
  HGLRC second = wglCreateContext(dc);
  ASSERT_TRUE(wglMakeCurrent(dc, second));
  Path().ContextDeleted(context);
  ASSERT_TRUE(wglDeleteContext(context));
  // Hands the new context to TearDown, which would otherwise delete the old one a second time.
  context = second;
  EXPECT_EQ(Path().State(), PresentState::kFallbackToGl);
  // The new context's first names are the numbers the old one used.
  GLuint textures[4], fbos[4];
  glGenTextures(4, textures);
  // A generated name becomes an object when it is first bound. Without the binds here and for the
  // framebuffers, glIsTexture and glIsFramebuffer would report false whatever the path did.
  for (GLuint t : textures) {
    glBindTexture(GL_TEXTURE_2D, t);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  genFramebuffers(4, fbos);
  for (GLuint f : fbos) bindFramebuffer(kDrawFramebuffer, f);
  bindFramebuffer(kDrawFramebuffer, 0);
  // Guards the premise: unless the new context reuses the number, a stray delete by the path would
  // hit nothing and the checks at the end would prove nothing.
  ASSERT_EQ(textures[0], script.madeTextures.front());
  Frames(2);
  EXPECT_EQ(g_passedOn, 2);
  EXPECT_EQ(script.releasedDead, 1);
  EXPECT_EQ(script.releasedAlive, 0);
  for (GLuint t : textures) EXPECT_TRUE(glIsTexture(t)) << t;
  for (GLuint f : fbos) EXPECT_TRUE(isFramebuffer(f)) << f;
}

}  // namespace
}  // namespace tamrisk

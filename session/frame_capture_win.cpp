#include <windows.h>

#include <atomic>

#include "core/log.h"
#include "host/engine_state.h"
#include "host/guarded_memory.h"
#include "profiler/profiler_api.h"
#include "render/gl_loader.h"
#include "session/bmp_file.h"
#include "session/capture_output.h"
#include "session/capture_readback.h"
#include "session/frame_capture.h"

namespace tamrisk {
namespace {

using SrandFunction = void (*)(unsigned int seed);

// What the presenting thread uses (the schedule, the buffer, GL, the files),
// and what installation fixed. Created once, never freed.
struct Capture {
  explicit Capture(const CaptureConfig& c) : config(c), schedule(config) {}
  CaptureConfig config;
  CaptureSchedule schedule;
  CaptureBuffer buffer;
  HANDLE csv = INVALID_HANDLE_VALUE;
  SrandFunction srand = nullptr;
  CaptureGl gl;
  bool glLoaded = false;
  bool glFailed = false;
};

Capture* g_capture = nullptr;
std::atomic<bool> g_enabled{false};
std::atomic<int32_t> g_frameTick{-1};
// The render thread's tick for the frame it draws. mingw's emulated TLS costs a
// call, which only capture runs pay: the flag is checked first.
thread_local int32_t t_threadTick = kCaptureTickUnset;

bool WriteAll(HANDLE file, const uint8_t* bytes, size_t size) {
  while (size > 0) {
    const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(file, bytes, chunk, &written, nullptr) || written == 0) return false;
    bytes += written;
    size -= written;
  }
  return true;
}

class GameCaptureFiles : public CaptureFiles {
 public:
  explicit GameCaptureFiles(const Capture& capture) : capture_(capture) {}

  // A file that cannot be created is skipped; one that cannot be completed is removed.
  bool WriteImage(int32_t tick, const uint8_t* header, size_t headerSize, const uint8_t* pixels,
                  size_t pixelSize) override {
    const std::wstring path = CaptureImagePath(capture_.config.basePath, tick);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool written = WriteAll(file, header, headerSize) && WriteAll(file, pixels, pixelSize);
    const bool closed = CloseHandle(file) != 0;
    if (written && closed) return true;
    DeleteFileW(path.c_str());
    return false;
  }

  void AppendRow(const char* text, size_t length) override {
    WriteAll(capture_.csv, reinterpret_cast<const uint8_t*>(text), length);
  }

 private:
  const Capture& capture_;
};

// Once, on the presenting thread with the game's context current (the driver's
// functions belong to it); a failure is logged once and ends capturing.
bool LoadGlOnce(Capture& capture) {
  if (capture.glLoaded) return true;
  if (capture.glFailed) return false;
  CaptureGl& gl = capture.gl;
  HMODULE opengl = GetModuleHandleW(L"opengl32.dll");
  const auto from = [&](const char* name) { return reinterpret_cast<void*>(GetProcAddress(opengl, name)); };
  using WglGetProcAddress = PROC(WINAPI*)(LPCSTR);
  WglGetProcAddress getProcAddress = nullptr;
  bool all = opengl != nullptr && TakeGlFunction(getProcAddress, from("wglGetProcAddress")) &&
             TakeGlFunction(gl.getIntegerv, from("glGetIntegerv")) &&
             TakeGlFunction(gl.readPixels, from("glReadPixels")) &&
             TakeGlFunction(gl.pixelStorei, from("glPixelStorei")) &&
             TakeGlFunction(gl.readBuffer, from("glReadBuffer"));
  if (all) {
    const auto driver = [&](const char* name) {
      void* address = reinterpret_cast<void*>(getProcAddress(name));
      return IsUsableProcAddress(address) ? address : nullptr;
    };
    all = TakeGlFunction(gl.bindFramebuffer, driver("glBindFramebuffer")) &&
          TakeGlFunction(gl.bindBuffer, driver("glBindBuffer"));
  }
  if (!all) {
    capture.glFailed = true;
    LogLine(kError, L"Capture: GL functions missing; no captures");
    return false;
  }
  capture.glLoaded = true;
  return true;
}

// Deterministic mode: one tick of game time per frame.
void FixFrameStep() {
  EngineTiming timing;
  if (!ReadEngineTiming(timing) || timing.rate == 0) return;
  const uintptr_t engine = GetEngine();
  if (engine == 0) return;
  const float step = 1.0f / static_cast<float>(timing.rate);
  GuardedWrite(reinterpret_cast<void*>(engine + 4), &step, sizeof step);
}

}  // namespace

bool InstallCapture(const CaptureConfig& config, std::wstring& reason) {
  auto* capture = new Capture(config);
  if (config.deterministic) {
    // Only the runtime the game already uses: loading one would seed a rand nobody calls.
    HMODULE ucrt = GetModuleHandleW(L"ucrtbase.dll");
    if (ucrt != nullptr)
      capture->srand = reinterpret_cast<SrandFunction>(reinterpret_cast<void*>(GetProcAddress(ucrt, "srand")));
    if (capture->srand == nullptr) {
      reason = L"ucrtbase.dll srand not found (deterministic mode)";
      delete capture;
      return false;
    }
  }
  // Replaced only now, so a refused run leaves the last run's file as it was.
  const std::wstring path = CaptureCsvPath(config.basePath);
  capture->csv = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  if (capture->csv == INVALID_HANDLE_VALUE) {
    reason = L"cannot create " + path;
    delete capture;
    return false;
  }
  if (!WriteAll(capture->csv, reinterpret_cast<const uint8_t*>(kCaptureCsvHeader), sizeof kCaptureCsvHeader - 1)) {
    reason = L"cannot write " + path;
    CloseHandle(capture->csv);
    delete capture;
    return false;
  }
  g_capture = capture;
  g_enabled.store(true, std::memory_order_release);
  return true;
}

int32_t BeginFrameCapture() noexcept {
  if (!g_enabled.load(std::memory_order_acquire)) return -1;
  const Capture& capture = *g_capture;
  const int32_t tick = CaptureTickOf(GetSessionTick(), capture.config.tickOffset);
  g_frameTick.store(tick, std::memory_order_relaxed);
  if (capture.config.deterministic && tick >= 0) {
    FixFrameStep();
    capture.srand(CaptureSeed(tick));
  }
  return tick;
}

void SetThreadCaptureTick(int32_t tick) noexcept {
  if (!g_enabled.load(std::memory_order_acquire)) return;
  t_threadTick = tick;
  // The runtime keeps rand's state per thread: the drawing thread needs its own seed.
  if (g_capture->config.deterministic && tick >= 0) g_capture->srand(CaptureSeed(tick));
}

void CaptureBeforeSwap(void*) noexcept {
  if (!g_enabled.load(std::memory_order_acquire)) return;
  Capture& capture = *g_capture;
  try {
    const int32_t tick = ResolveCaptureTick(t_threadTick, g_frameTick.load(std::memory_order_relaxed));
    const CaptureDue due = capture.schedule.Consider(tick);
    if (!due.Any() || !LoadGlOnce(capture)) return;
    FrameImage frame;
    if (!ReadBackFrame(capture.gl, capture.buffer, frame)) return;
    GameCaptureFiles files(capture);
    WriteCapture(files, tick, frame, due.image);
  } catch (...) {
    // The game's present goes on whatever a capture met.
  }
}

}  // namespace tamrisk

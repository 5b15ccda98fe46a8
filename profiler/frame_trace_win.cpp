#include <windows.h>

#include <atomic>

#include "core/log.h"
#include "host/engine_state.h"
#include "host/imports.h"
#include "host/patch_slot.h"
#include "profiler/clock.h"
#include "profiler/frame_trace_install.h"
#include "profiler/profiler_api.h"

namespace tamrisk {
namespace {

using SwapWindowFunction = void (*)(void* window);
std::atomic<SwapWindowFunction> g_realSwapWindow{nullptr};
std::atomic<void (*)(void*)> g_captureBeforeSwap{nullptr};

void SwapWindowWrapper(void* window) {
  if (auto capture = g_captureBeforeSwap.load(std::memory_order_acquire)) capture(window);
  // Read after the capture callback, so that its cost does not count as swap time.
  const uint64_t before = ReadTsc();
  g_realSwapWindow.load(std::memory_order_acquire)(window);
  TheFrameTrace().AddSwapTime(ReadTsc() - before);
}

bool ReadTimingForFrame(FrameEngineTiming& out) {
  EngineTiming timing;
  if (!ReadEngineTiming(timing)) return false;
  out.rate = timing.rate;
  out.passLimit = timing.passLimit;
  // Only 0 and 1 pass through; a 7, say, becomes 255, the record's mark for unreadable.
  out.limitFps = timing.limitFps == 0 || timing.limitFps == 1 ? static_cast<uint8_t>(timing.limitFps) : 255;
  return true;
}

}  // namespace

void SetCaptureBeforeSwap(void (*capture)(void* window)) {
  g_captureBeforeSwap.store(capture, std::memory_order_release);
}

bool InstallFrameTrace(const HostImage& image, std::wstring& reason) {
  const std::vector<ImportSlot> imports = ListImports(image);
  const ImportSlot* swap = FindImport(imports, kSwapWindowModule, kSwapWindowImport);
  if (swap == nullptr) {
    reason = L"SDL_GL_SwapWindow import not found";
    return false;
  }
  void** slot = reinterpret_cast<void**>(swap->slot);
  g_realSwapWindow.store(reinterpret_cast<SwapWindowFunction>(*slot), std::memory_order_release);
  if (!WriteSlot(slot, reinterpret_cast<const void*>(&SwapWindowWrapper))) {
    reason = L"cannot wrap the SDL_GL_SwapWindow import";
    return false;
  }
  SetFrameEngineTimingReader(&ReadTimingForFrame);
  SetFrameTraceActive(true);
  StartMarkerKeyThread();
  return true;
}

void SetMarker(uint32_t marker) {
  if (TheFrameTrace().ExchangeMarker(marker) != marker)
    LogLine(kInfo, L"Marker " + std::to_wstring(marker) + L" (recording)");
}

}  // namespace tamrisk

#include <atomic>
#include <iterator>

#include "host/imports.h"
#include "session/focus_override.h"

namespace tamrisk {
namespace {

using WindowFlagsFunction = uint32_t (*)(void* window);
using FocusFunction = void* (*)();

// The import slots' values before the wraps; each is stored before its slot
// is written, so a wrapper never runs without its original.
void* g_realWindowFlags = nullptr;
void* g_realMouseFocus = nullptr;
void* g_realKeyboardFocus = nullptr;

std::atomic<bool> g_overrideOn{false};
std::atomic<void*> g_gameWindow{nullptr};

uint32_t WindowFlagsWrapper(void* window) {
  const uint32_t flags = reinterpret_cast<WindowFlagsFunction>(g_realWindowFlags)(window);
  if (!g_overrideOn.load(std::memory_order_acquire)) return flags;
  g_gameWindow.store(window, std::memory_order_relaxed);
  // A window that is hidden and minimized, with flags 0x48, is reported as 0x600: both bits
  // cleared, both focus bits set.
  return OverriddenWindowFlags(flags);
}

// Until a flags query has arrived with the override on there is no window to substitute, so the
// real answer goes back, even if it is null.
void* FocusResult(void* real) {
  if (!g_overrideOn.load(std::memory_order_acquire)) return real;
  void* window = g_gameWindow.load(std::memory_order_relaxed);
  return window != nullptr ? window : real;
}

void* MouseFocusWrapper() { return FocusResult(reinterpret_cast<FocusFunction>(g_realMouseFocus)()); }
void* KeyboardFocusWrapper() { return FocusResult(reinterpret_cast<FocusFunction>(g_realKeyboardFocus)()); }

}  // namespace

bool InstallFocusOverride(const HostImage& image, std::wstring& reason) {
  struct Wrap {
    const void* wrapper;
    void** original;
  };
  // In the order of kFocusImports.
  const Wrap wraps[] = {
      {reinterpret_cast<const void*>(&WindowFlagsWrapper), &g_realWindowFlags},
      {reinterpret_cast<const void*>(&MouseFocusWrapper), &g_realMouseFocus},
      {reinterpret_cast<const void*>(&KeyboardFocusWrapper), &g_realKeyboardFocus},
  };
  for (size_t i = 0; i < std::size(wraps); ++i) {
    if (!WrapImport(image, kFocusImportModule, kFocusImports[i], wraps[i].wrapper, wraps[i].original)) {
      reason = L"cannot wrap the SDL focus imports";
      return false;
    }
  }
  // Wrappers already in place pass the real answers through until now.
  g_overrideOn.store(true, std::memory_order_release);
  return true;
}

void* RememberedGameWindow() { return g_gameWindow.load(std::memory_order_relaxed); }

}  // namespace tamrisk

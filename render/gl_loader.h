#pragma once
// The GL entry points the render thread uses, loaded once at the first frame
// with the game's context current. GL 1.1 functions come from opengl32.dll's
// exports, the rest from wglGetProcAddress, whose drivers may answer 1, 2, 3
// or -1 instead of null for a missing function.
#include <cstdint>
#include <functional>
#include <string>

namespace tamrisk {

struct GlFunctions {
  // GL 1.1
  const unsigned char* (*getString)(uint32_t name) = nullptr;
  void (*flush)() = nullptr;
  void (*finish)() = nullptr;
  // Sync objects (GL 3.2 or ARB_sync): taken only together.
  void* (*fenceSync)(uint32_t condition, uint32_t flags) = nullptr;
  void (*waitSync)(void* sync, uint32_t flags, uint64_t timeout) = nullptr;
  void (*deleteSync)(void* sync) = nullptr;
  // Timer queries: taken only together.
  void (*genQueries)(int32_t count, uint32_t* names) = nullptr;
  void (*queryCounter)(uint32_t name, uint32_t target) = nullptr;
  void (*getQueryObjectiv)(uint32_t name, uint32_t parameter, int32_t* value) = nullptr;
  void (*getQueryObjectui64v)(uint32_t name, uint32_t parameter, uint64_t* value) = nullptr;
  void (*getInteger64v)(uint32_t name, int64_t* value) = nullptr;

  bool HasQueries() const { return genQueries != nullptr && getInteger64v != nullptr; }
};

constexpr uint32_t kGlRenderer = 0x1F01;
constexpr uint32_t kGlVersion = 0x1F02;
constexpr uint32_t kGlSyncGpuCommandsComplete = 0x9117;
constexpr uint64_t kGlTimeoutIgnored = ~0ull;
constexpr uint32_t kGlTimestamp = 0x8E28;
constexpr uint32_t kGlQueryResult = 0x8866;
constexpr uint32_t kGlQueryResultAvailable = 0x8867;

// A wglGetProcAddress result names a function unless it is 0, 1, 2, 3 or -1.
bool IsUsableProcAddress(const void* address);

// Stores a looked-up address in a function-pointer slot; false when it is null.
template <typename Function>
bool TakeGlFunction(Function& slot, void* address) {
  slot = reinterpret_cast<Function>(address);
  return address != nullptr;
}

using GlLookup = std::function<void*(const char* name)>;

// fromExports looks up opengl32.dll's exports, fromDriver asks wglGetProcAddress.
// False, with the reason, when a function the render thread cannot do without is missing.
bool LoadGlFunctions(const GlLookup& fromExports, const GlLookup& fromDriver, GlFunctions& gl, std::wstring& reason);

}  // namespace tamrisk

#include "host/engine_state.h"

#include <atomic>
#include <cstring>
#include <iterator>

namespace tamrisk {
namespace {

enum EngineClass { kInput, kLowLevelInput, kDebugHandler, kSaveHandler, kScene, kViewport, kCamera, kClassCount };

static_assert(std::size(kEngineClassNames) == kClassCount);

// Member offsets of the supported build.
constexpr uint32_t kEngineTimeStep = 4;
constexpr uint32_t kEngineGameClock = 8;
constexpr uint32_t kEngineLogicTimer = 72;
constexpr uint32_t kEngineLimitFps = 136;
constexpr uint32_t kEngineVariableUpdate = 137;
constexpr uint32_t kEngineInput = 256;
constexpr uint32_t kTimerRate = 40;
constexpr uint32_t kTimerPassLimit = 56;
constexpr uint32_t kGameEngine = 0;
constexpr uint32_t kGameDebugHandler = 224;
constexpr uint32_t kGameSaveHandler = 320;
constexpr uint32_t kInputLowLevel = 136;
constexpr uint32_t kCameraPosition = 16;
constexpr uint32_t kCameraAngle1 = 72;
constexpr uint32_t kCameraAngle2 = 76;
static_assert(kEngineTimeStep == 4, "written by frame capture as 1 / tick rate");

// Stands in until a reader is installed, so early calls report failure instead of calling a null
// pointer.
bool NoMemory(const void*, void*, size_t) { return false; }

HostMemoryReader g_read = NoMemory;
uintptr_t g_engineSlot = 0;
uintptr_t g_gameObjectSlot = 0;
uintptr_t g_sceneSlot = 0;
uintptr_t g_vtables[kClassCount] = {};
// An engine validated once is trusted at that address for the rest of the process.
std::atomic<uintptr_t> g_validatedEngine{0};

template <typename T>
bool ReadField(uintptr_t object, uint32_t offset, T& value) {
  // Null has to be caught before the offset is added: 0 + 72 would otherwise reach the reader as
  // address 72.
  if (object == 0) return false;
  return g_read(reinterpret_cast<const void*>(object + offset), &value, sizeof value);
}

bool HasClass(uintptr_t object, EngineClass cls) {
  uintptr_t vtable = 0;
  // The test for a zero table entry matters before installation, when an object whose first eight
  // bytes are zero would otherwise match.
  return object != 0 && g_vtables[cls] != 0 && ReadPtr(object, 0, vtable) && vtable == g_vtables[cls];
}

// Follows the pointer at object + offset and accepts it only with the expected class.
uintptr_t Member(uintptr_t object, uint32_t offset, EngineClass cls) {
  uintptr_t member = 0;
  return ReadPtr(object, offset, member) && HasClass(member, cls) ? member : 0;
}

uintptr_t ReadSlot(uintptr_t slot) {
  uintptr_t value = 0;
  return ReadPtr(slot, 0, value) ? value : 0;
}

}  // namespace

bool ReadU8(uintptr_t object, uint32_t offset, uint8_t& value) { return ReadField(object, offset, value); }
bool ReadU32(uintptr_t object, uint32_t offset, uint32_t& value) { return ReadField(object, offset, value); }
bool ReadF32(uintptr_t object, uint32_t offset, float& value) { return ReadField(object, offset, value); }
bool ReadPtr(uintptr_t object, uint32_t offset, uintptr_t& value) { return ReadField(object, offset, value); }
// T is deduced as float[3], so all twelve bytes come from one read.
bool ReadVec3(uintptr_t object, uint32_t offset, float (&value)[3]) { return ReadField(object, offset, value); }

bool IsGlobalInData(const HostImage& image, uint32_t rva) {
  const SectionInfo* data = FindSection(image, ".data");
  const uint64_t address = image.base + rva;
  return data && address >= data->start && address + 8 <= data->start + data->size;
}

bool InstallEngineStateFrom(const HostImage& image, const VtableCatalogue& catalogue, HostMemoryReader reader,
                            std::wstring& reason) {
  g_read = reader ? reader : NoMemory;
  for (uint32_t slot : {engine_rva::kEngineSlot, engine_rva::kGameObjectSlot, engine_rva::kSceneSlot}) {
    if (!IsGlobalInData(image, slot)) {
      reason = L"engine globals are not in .data (unsupported build)";
      return false;
    }
  }
  g_engineSlot = image.base + engine_rva::kEngineSlot;
  g_gameObjectSlot = image.base + engine_rva::kGameObjectSlot;
  g_sceneSlot = image.base + engine_rva::kSceneSlot;

  uintptr_t found[kClassCount] = {};
  for (const VtableRecord& record : catalogue) {
    if (record.offset != 0) continue;
    for (int cls = 0; cls < kClassCount; ++cls)
      if (record.className == kEngineClassNames[cls]) found[cls] = record.vtable;
  }
  for (uintptr_t vtable : found) {
    if (vtable == 0) {
      reason = L"engine classes not found in RTTI (unsupported build)";
      return false;
    }
  }
  std::memcpy(g_vtables, found, sizeof g_vtables);
  return true;
}

uintptr_t GetEngine() {
  const uintptr_t engine = ReadSlot(g_engineSlot);
  if (engine == 0) return 0;
  // A known address skips the field checks below. Relaxed order is enough because only the address
  // itself is compared and no other data is published through it.
  if (engine == g_validatedEngine.load(std::memory_order_relaxed)) return engine;
  uintptr_t timer = 0;
  uint32_t rate = 0, passLimit = 0;
  uint8_t limitFps = 0;
  if (!ReadPtr(engine, kEngineLogicTimer, timer) || !ReadU32(timer, kTimerRate, rate) ||
      !ReadU32(timer, kTimerPassLimit, passLimit) || !ReadU8(engine, kEngineLimitFps, limitFps))
    return 0;
  // Guards against a slot that points at something else: a rate of 60 with a pass limit of 1
  // passes, a rate of 0 does not. A rejected address is not remembered, so the next call checks it
  // again.
  if (rate < 1 || rate > 100000 || passLimit < 1 || passLimit > 100000 || limitFps > 1) return 0;
  g_validatedEngine.store(engine, std::memory_order_relaxed);
  return engine;
}

uintptr_t GetLogicTimer() {
  uintptr_t timer = 0;
  return ReadPtr(GetEngine(), kEngineLogicTimer, timer) ? timer : 0;
}

uintptr_t GetGameObject() {
  const uintptr_t game = ReadSlot(g_gameObjectSlot);
  const uintptr_t engine = GetEngine();
  uintptr_t gameEngine = 0;
  // The game object's first field must point to the same engine that GetEngine returned, which
  // ties the two slots together.
  return game != 0 && engine != 0 && ReadPtr(game, kGameEngine, gameEngine) && gameEngine == engine ? game : 0;
}

uintptr_t GetDebugHandler() { return Member(GetGameObject(), kGameDebugHandler, kDebugHandler); }
uintptr_t GetSaveHandler() { return Member(GetGameObject(), kGameSaveHandler, kSaveHandler); }

uintptr_t GetLowLevelInput() {
  // If the outer object is missing or of the wrong class, the inner Member returns 0 and the outer
  // one fails on that null.
  return Member(Member(GetEngine(), kEngineInput, kInput), kInputLowLevel, kLowLevelInput);
}

bool ReadEngineTiming(EngineTiming& timing) {
  const uintptr_t engine = GetEngine();
  uintptr_t timer = 0;
  // The rate and pass limit go straight into the caller's struct, so they may already have changed
  // when a later read fails.
  if (!ReadPtr(engine, kEngineLogicTimer, timer) || !ReadU32(timer, kTimerRate, timing.rate) ||
      !ReadU32(timer, kTimerPassLimit, timing.passLimit))
    return false;
  uint8_t limitFps = 0, variableUpdate = 0;
  if (!ReadU8(engine, kEngineLimitFps, limitFps) || !ReadU8(engine, kEngineVariableUpdate, variableUpdate))
    return false;
  // Assigned only after both flag bytes were read, which keeps the caller's preset of -1 intact on
  // failure.
  timing.limitFps = limitFps;
  timing.variableUpdate = variableUpdate != 0;
  return true;
}

bool ReadCameraPose(CameraPose& pose) {
  const uintptr_t scene = ReadSlot(g_sceneSlot);
  // The scene comes from a global slot rather than through Member, so its class is checked here.
  if (!HasClass(scene, kScene)) return false;
  using namespace engine_offsets;
  const uintptr_t camera = Member(Member(scene, kSceneViewport, kViewport), kViewportCamera, kCamera);
  float position[3];
  if (!ReadVec3(camera, kCameraPosition, position) || !ReadF32(camera, kCameraAngle1, pose.angle1) ||
      !ReadF32(camera, kCameraAngle2, pose.angle2))
    return false;
  // The position is stored last, but the angles are written directly, so a pose is only complete
  // when the result is true.
  pose.x = position[0];
  pose.y = position[1];
  pose.z = position[2];
  return true;
}

double ReadGameClock() {
  // A result of -1 means the clock could not be read; the double makes this an eight-byte read.
  double clock = -1;
  return ReadField(GetEngine(), kEngineGameClock, clock) ? clock : -1;
}

}  // namespace tamrisk

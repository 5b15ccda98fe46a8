#pragma once
// The running game's engine objects, reached from three globals of the supported
// build and checked against their classes' vtables on every call. Every read of
// host memory is guarded: an accessor returns "not available", never faults.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/host_image.h"
#include "host/rtti_catalogue.h"

namespace tamrisk {

struct EngineTiming {
  uint32_t rate = 0;
  uint32_t passLimit = 0;
  int32_t limitFps = -1;  // callers preset -1 and keep it when the read fails
  bool variableUpdate = false;
};

struct CameraPose {
  float x = 0, y = 0, z = 0;
  float angle1 = 0, angle2 = 0;
};

// Copies host memory, false on a fault (GuardedRead in the game).
using HostMemoryReader = bool (*)(const void* address, void* destination, size_t byteCount);

namespace engine_rva {
constexpr uint32_t kEngineSlot = 0x96F888;
constexpr uint32_t kGameObjectSlot = 0x95B4B8;
constexpr uint32_t kSceneSlot = 0x96F890;
}  // namespace engine_rva

// The classes whose vtables identify the engine objects (primary vtables).
inline constexpr const char* kEngineClassNames[] = {
    "hpl::cInput", "hpl::cLowLevelInputSDL", "cLuxDebugHandler", "cLuxSaveHandler",
    "hpl::cScene", "hpl::cViewport",         "hpl::cCamera",
};

// Where the scene's camera is: the scene's viewport, the viewport's camera.
namespace engine_offsets {
constexpr uint32_t kSceneViewport = 144;
constexpr uint32_t kViewportCamera = 24;
}  // namespace engine_offsets

// The 8-byte global at the RVA lies in the image's first ".data" section.
bool IsGlobalInData(const HostImage& image, uint32_t rva);

// Finds the slots and the seven engine classes; false with the reason when either is missing.
bool InstallEngineState(const HostImage& image, std::wstring& reason);
// The same over a given catalogue and reader (the game passes its own; tests pass theirs).
bool InstallEngineStateFrom(const HostImage& image, const VtableCatalogue& catalogue, HostMemoryReader reader,
                            std::wstring& reason);

uintptr_t GetEngine();
uintptr_t GetLogicTimer();
uintptr_t GetGameObject();
uintptr_t GetDebugHandler();
uintptr_t GetSaveHandler();
uintptr_t GetLowLevelInput();
bool ReadEngineTiming(EngineTiming& timing);
bool ReadCameraPose(CameraPose& pose);
double ReadGameClock();

// Typed readers of host objects: false when the object is null or the read faults.
bool ReadU8(uintptr_t object, uint32_t offset, uint8_t& value);
bool ReadU32(uintptr_t object, uint32_t offset, uint32_t& value);
bool ReadF32(uintptr_t object, uint32_t offset, float& value);
bool ReadPtr(uintptr_t object, uint32_t offset, uintptr_t& value);
bool ReadVec3(uintptr_t object, uint32_t offset, float (&value)[3]);

}  // namespace tamrisk

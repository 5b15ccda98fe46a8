#pragma once
// What a zone's name means to the profiler: its hash, its classification flags,
// the main thread's phases and the frame record's zone-time columns.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tamrisk {

// Classification flags, computed once per node.
enum ZoneFlag : uint32_t {
  kZoneTick = 0x1,         // keeps the in-tick counter above 0 while open on the main thread
  kZoneTracked = 0x2,      // each main-thread end goes to the tracked ring
  kZoneFrame = 0x4,        // "EngineLoop" at depth 0
  kZoneRenderPass = 0x8,   // RenderAll directly inside the frame zone and everything below it
  kZoneRenderWorld = 0x10,
  kZoneSetup = 0x20,       // "Setup" directly inside "RenderWorld"
  kZonePhaseMask = 0xF00,  // phase + 1 entered at a main-thread begin; 0 = unchanged
  kZoneColumnMask = 0xF000,  // frame column 1..10 of a direct child of the frame zone
};

inline uint32_t ZonePhasePlusOne(uint32_t flags) { return (flags & kZonePhaseMask) >> 8; }
inline uint32_t ZoneFrameColumn(uint32_t flags) { return (flags & kZoneColumnMask) >> 12; }

enum Phase : uint8_t {
  kPhaseOutside = 0,
  kPhaseEngine = 1,
  kPhaseTick = 2,
  kPhaseVariable = 3,
  kPhaseDraw = 4,
  kPhaseRender = 5,
  kPhaseCallback = 6,
  kPhasePresent = 7,
};

// "outside" … "present"; "?" for an unknown code.
const char* PhaseName(uint8_t code);

constexpr size_t kFrameColumnCount = 10;
constexpr uint32_t kColumnGameLoop = 1;
constexpr uint32_t kColumnVariableUpdate = 2;
constexpr uint32_t kColumnRenderAll = 4;

// Zone name of a 0-based column ("GameLoop" … "Other"); "?" above 9.
const char* FrameColumnName(size_t index);
// 0-based column of a direct child of the frame zone: the first nine names exactly, else 9.
size_t FrameColumnIndex(std::string_view name);

// 64-bit FNV-1a over at most the first 255 bytes of a zero-terminated name.
uint64_t HashZoneName(const char* name);

// Flags of a new node from its name, its parent's flags (0 for a root) and its depth.
uint32_t ClassifyZone(const char* name, uint32_t parentFlags, int32_t depth);

}  // namespace tamrisk

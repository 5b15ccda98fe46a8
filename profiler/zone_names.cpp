/*
 * Turns zone names into the numbers the profiler works with: a hash, a frame column and a flag
 * word. ClassifyZone builds the flags from the name and the parent's flags, so a parent must be
 * classified before its children. The string tables are indexed by phase code and by column, so
 * their order must match the header's constants.
 */
#include "profiler/zone_names.h"

#include <cstring>

namespace tamrisk {
namespace {

constexpr const char* kPhaseNames[] = {"outside", "engine", "tick", "variable", "draw", "render", "callback", "present"};

constexpr const char* kColumnNames[kFrameColumnCount] = {
    "GameLoop",    "VariableUpdate", "OnDraw",     "RenderAll",
    "PostRender",  "FinalizeRendering", "FlushRender", "SwapBuffers",
    "WaitAndFinishRendering", "Other"};

bool IsOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  for (std::string_view candidate : names)
    if (name == candidate) return true;
  return false;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

const char* PhaseName(uint8_t code) { return code < 8 ? kPhaseNames[code] : "?"; }

const char* FrameColumnName(size_t index) { return index < kFrameColumnCount ? kColumnNames[index] : "?"; }

size_t FrameColumnIndex(std::string_view name) {
  // The last column, "Other", is left out of the search because it is the fallback result.
  for (size_t i = 0; i + 1 < kFrameColumnCount; ++i)
    if (name == kColumnNames[i]) return i;
  return kFrameColumnCount - 1;
}

uint64_t HashZoneName(const char* name) {
  uint64_t hash = 0xCBF29CE484222325ull;
  for (size_t i = 0; i < 255 && name[i] != 0; ++i) {
    hash ^= static_cast<unsigned char>(name[i]);
    hash *= 0x100000001B3ull;
  }
  return hash;
}

uint32_t ClassifyZone(const char* zoneName, uint32_t parentFlags, int32_t depth) {
  const std::string_view name(zoneName);
  uint32_t f = 0;
  if (name == "RenderWorld")
    f = kZoneRenderWorld;
  else if ((parentFlags & kZoneRenderWorld) && name == "Setup")
    f = kZoneSetup;
  if (IsOneOf(name, {"GameLoop", "VariableUpdate"})) f |= kZoneTick | kZoneTracked;
  if (IsOneOf(name, {"EngineLoop", "OnDraw", "RenderAll", "PostRender", "SwapBuffers", "WaitAndFinishRendering",
                     "UpdatePhysics", "NewtonUpdate"}))
    f |= kZoneTracked;
  if (depth == 0 && name == "EngineLoop") return f | 0x200 | kZoneFrame;

  if (parentFlags & kZoneFrame) {
    const size_t c = FrameColumnIndex(name);
    // These two messages are booked as VariableUpdate: column 2 and phase 3, stored as 4.
    if (c == 9 && IsOneOf(name, {"Message_VariableUpdate", "Message_PostVariableUpdate"}))
      return f | 0x2000 | 0x400 | kZoneTick | kZoneTracked;
    // Column and phase are both stored plus one, so that 0 can mean none. OnDraw has c = 2, which
    // gives 0x3000 | 0x500: column 3, phase 4.
    f |= static_cast<uint32_t>(c + 1) << 12;
    switch (c) {
      case 0: return f | 0x300;
      case 1: return f | 0x400;
      case 2: return f | 0x500;
      case 3: return f | 0x600 | kZoneRenderPass;
      case 9: return f;
      default: return f | 0x800;
    }
  }
  // The render-pass flag is handed down to each level, while the frame flag reaches only direct
  // children.
  if (parentFlags & kZoneRenderPass) return EndsWith(name, "Callback") ? (f | 0x700 | kZoneRenderPass) : (f | kZoneRenderPass);
  return f;
}

}  // namespace tamrisk

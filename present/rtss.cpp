#include "present/rtss.h"

#include "core/wide_text.h"

namespace tamrisk {
namespace {

// The view is another process's memory, written while we read: each field is
// read once, byte by byte through volatile, so a value checked is the value used.
uint32_t Read32(const uint8_t* view, uint64_t offset) {
  const volatile uint8_t* at = view + offset;
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
         static_cast<uint32_t>(at[3]) << 24;
}

constexpr uint64_t kSignatureAt = 0, kEntrySizeAt = 8, kArrayOffsetAt = 12, kEntryCountAt = 16, kServerOsdFrameAt = 32;
constexpr uint64_t kProcessIdAt = 0, kFlagsAt = 264, kTime0At = 268, kTime1At = 272, kFramesAt = 276,
                   kEntryOsdFrameAt = 332;

}  // namespace

RtssReading ParseRtssView(const uint8_t* view, uint64_t viewSize, uint32_t processId) {
  RtssReading reading;
  if (view == nullptr || viewSize < kRtssHeaderBytes) return reading;
  reading.serverOsdFrame = Read32(view, kServerOsdFrameAt);
  const uint32_t entrySize = Read32(view, kEntrySizeAt);
  const uint32_t arrayOffset = Read32(view, kArrayOffsetAt);
  const uint32_t count = Read32(view, kEntryCountAt);
  if (Read32(view, kSignatureAt) != kRtssSignature || entrySize < kRtssEntryBytes || count > kRtssMaxEntries)
    return reading;
  for (uint32_t i = 0; i < count; ++i) {
    // At most 2^32 + 1024 * 2^32: no overflow in 64 bits. Entries only move
    // further out, so the first one past the view ends the walk.
    const uint64_t at = arrayOffset + static_cast<uint64_t>(i) * entrySize;
    if (at > viewSize || viewSize - at < kRtssEntryBytes) break;
    const uint8_t* entry = view + at;
    if (Read32(entry, kProcessIdAt) != processId) continue;
    reading.processFound = true;
    reading.api = static_cast<uint16_t>(Read32(entry, kFlagsAt) & 0xFFFF);
    const uint32_t time0 = Read32(entry, kTime0At), time1 = Read32(entry, kTime1At);
    if (time1 > time0) reading.countedFps = Read32(entry, kFramesAt) * 1000.0 / (time1 - time0);
    reading.entryOsdFrame = Read32(entry, kEntryOsdFrameAt);
    break;
  }
  return reading;
}

const char* RtssApiName(uint16_t code) {
  static const char* const kNames[] = {"none", "OpenGL", "DirectDraw", "D3D8",      "D3D9",  "D3D9Ex",
                                       "D3D10", "D3D11", "D3D12",      "D3D12 AFR", "Vulkan"};
  return code < sizeof kNames / sizeof kNames[0] ? kNames[code] : "?";
}

std::string RtssReportLine(const RtssReading& reading) {
  if (!reading.mappingPresent) return "  RTSS: not running";
  if (!reading.processFound) return "  RTSS: running, this process not hooked (yet)";
  return FormatNarrow("  RTSS: hooked, API %s, %.1f FPS counted, OSD frame %u of %u", RtssApiName(reading.api),
                      reading.countedFps, reading.entryOsdFrame, reading.serverOsdFrame);
}

}  // namespace tamrisk

#pragma once
// RivaTuner Statistics Server's shared memory ("RTSSSharedMemoryV2"): the
// fields the plugin reads, parsed from a mapped view of known size so that a
// header written by any process cannot make the reader leave the view.
#include <cstdint>
#include <string>

namespace tamrisk {

// The published layout, as far as it is read (little-endian u32 fields).
inline constexpr uint32_t kRtssSignature = 0x52545353;  // "RTSS"
inline constexpr uint64_t kRtssHeaderBytes = 36;        // up to and with the server's OSD frame at 32
inline constexpr uint64_t kRtssEntryBytes = 336;        // the smallest entry the header may declare
inline constexpr uint32_t kRtssMaxEntries = 1024;

struct RtssReading {
  bool mappingPresent = false;
  bool processFound = false;  // a valid header and an entry for the process id
  uint16_t api = 0;           // graphics API code, the entry's flags & 0xFFFF
  double countedFps = 0;      // frames * 1000 / (time1 - time0), 0 when time1 <= time0
  uint32_t serverOsdFrame = 0;
  uint32_t entryOsdFrame = 0;
};

// mappingPresent is set by the caller that found the mapping. The header is
// read only when the view holds its 36 bytes, an entry only when all its 336
// bytes lie inside the view; offsets are computed in 64 bits.
RtssReading ParseRtssView(const uint8_t* view, uint64_t viewSize, uint32_t processId);
// "none", "OpenGL", ... "Vulkan"; "?" above 10.
const char* RtssApiName(uint16_t code);
// "  RTSS: not running" / "  RTSS: running, this process not hooked (yet)" /
// "  RTSS: hooked, API %s, %.1f FPS counted, OSD frame %u of %u".
std::string RtssReportLine(const RtssReading& reading);

}  // namespace tamrisk

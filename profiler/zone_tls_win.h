#pragma once
// The calling thread's zone stack through the image's native TLS block
// (gs:[0x58] and _tls_index): a few loads, where mingw's emulated
// thread_local costs a call per access. Works in a DLL loaded after the game's
// threads started, on Windows since Vista and under wine. Inline: the hooks
// reach it once per call.
#include <windows.h>

#include <cstdint>

#include "profiler/zone_profiler.h"

extern "C" {
extern ULONG _tls_index;
extern const IMAGE_TLS_DIRECTORY _tls_used;
}

namespace tamrisk {

namespace zone_tls_detail {
// In the image's TLS template; every thread gets its own zeroed copy.
extern ZoneThreadState zoneStackTemplate;
}  // namespace zone_tls_detail

inline ZoneThreadState& ThisThreadZoneStack() {
  const auto offset =
      reinterpret_cast<uintptr_t>(&zone_tls_detail::zoneStackTemplate) - _tls_used.StartAddressOfRawData;
  char** blocks;  // the thread's TLS block pointers, TEB + 0x58
  asm("movq %%gs:0x58, %0" : "=r"(blocks));
  return *reinterpret_cast<ZoneThreadState*>(blocks[_tls_index] + offset);
}

// GetCurrentThreadId without the call: the TEB's ClientId.UniqueThread.
inline uint32_t ThisThreadId() {
  uint32_t id;
  asm("movl %%gs:0x48, %0" : "=r"(id));
  return id;
}

}  // namespace tamrisk

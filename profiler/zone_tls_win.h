#pragma once
// The calling thread's zone stack in the image's native TLS block. Inline: the
// hooks reach it once per call.
#include <cstdint>

#include "host/native_tls_win.h"
#include "profiler/zone_profiler.h"

namespace tamrisk {

namespace zone_tls_detail {
// In the image's TLS template; every thread gets its own zeroed copy.
extern ZoneThreadState zoneStackTemplate;
}  // namespace zone_tls_detail

inline ZoneThreadState& ThisThreadZoneStack() { return ThisThreadCopyOf(zone_tls_detail::zoneStackTemplate); }

// GetCurrentThreadId without the call: the TEB's ClientId.UniqueThread.
inline uint32_t ThisThreadId() {
  uint32_t id;
  asm("movl %%gs:0x48, %0" : "=r"(id));
  return id;
}

}  // namespace tamrisk

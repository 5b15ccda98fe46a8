#pragma once
// The calling thread's "this frame is timed" flag in the image's native TLS
// block, reached as the zone stack is (profiler/zone_tls_win.h): the zone
// observer tests it at every zone of every thread but the main one, so it must
// cost a few loads, not the call of mingw's emulated thread_local.
#include <cstdint>

#include "host/native_tls_win.h"

namespace tamrisk {

namespace timed_frame_tls_detail {
extern uint8_t timedFlagTemplate;
}  // namespace timed_frame_tls_detail

inline uint8_t& ThisThreadTimedFlag() { return ThisThreadCopyOf(timed_frame_tls_detail::timedFlagTemplate); }

}  // namespace tamrisk

#pragma once
// The calling thread's "this frame is timed" flag in the image's native TLS
// block, reached as the zone stack is (profiler/zone_tls_win.h): the zone
// observer tests it at every zone of every thread but the main one, so it must
// cost a few loads, not the call of mingw's emulated thread_local.
#include <windows.h>

#include <cstdint>

extern "C" {
extern ULONG _tls_index;
extern const IMAGE_TLS_DIRECTORY _tls_used;
}

namespace tamrisk {

namespace timed_frame_tls_detail {
extern uint8_t timedFlagTemplate;
}  // namespace timed_frame_tls_detail

inline uint8_t& ThisThreadTimedFlag() {
  const auto offset =
      reinterpret_cast<uintptr_t>(&timed_frame_tls_detail::timedFlagTemplate) - _tls_used.StartAddressOfRawData;
  char** blocks;  // the thread's TLS block pointers, TEB + 0x58
  asm("movq %%gs:0x58, %0" : "=r"(blocks));
  return *reinterpret_cast<uint8_t*>(blocks[_tls_index] + offset);
}

}  // namespace tamrisk

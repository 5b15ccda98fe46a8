#include "profiler/zone_tls_win.h"

#include <windows.h>

#include <cstdint>

extern "C" {
extern ULONG _tls_index;
extern const IMAGE_TLS_DIRECTORY _tls_used;
}

namespace tamrisk {
namespace {

// In the image's TLS template (sorted between the runtime's .tls$AAA and .tls$ZZZ),
// so the loader gives every thread its own zeroed copy.
__attribute__((section(".tls$TAMRISK"), used)) ZoneThreadState g_zoneStackTemplate;

}  // namespace

ZoneThreadState& ThisThreadZoneStack() {
  const auto offset = reinterpret_cast<uintptr_t>(&g_zoneStackTemplate) - _tls_used.StartAddressOfRawData;
  char** blocks;  // the thread's TLS block pointers, TEB + 0x58
  asm("movq %%gs:0x58, %0" : "=r"(blocks));
  return *reinterpret_cast<ZoneThreadState*>(blocks[_tls_index] + offset);
}

}  // namespace tamrisk

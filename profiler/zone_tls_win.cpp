#include "profiler/zone_tls_win.h"

namespace tamrisk::zone_tls_detail {

// Sorted between the runtime's .tls$AAA and .tls$ZZZ, so it is part of the
// image's TLS template and the loader gives every thread a zeroed copy.
__attribute__((section(".tls$TAMRISK"), used)) ZoneThreadState zoneStackTemplate;

}  // namespace tamrisk::zone_tls_detail

#pragma once
// The calling thread's zone stack through the image's native TLS block
// (gs:[0x58] and _tls_index): about a nanosecond, where mingw's emulated
// thread_local costs a call per access. Works in a DLL loaded after the game's
// threads started, on Windows since Vista and under wine.
#include "profiler/zone_profiler.h"

namespace tamrisk {

ZoneThreadState& ThisThreadZoneStack();

}  // namespace tamrisk

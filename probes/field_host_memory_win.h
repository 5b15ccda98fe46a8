#pragma once
// The field watch's host memory and table allocator in the game: guarded
// copies (a freed object or stale pointer reads as a failure, never a fault)
// and zeroed pages from VirtualAlloc.
#include "probes/field_memory.h"

namespace tamrisk {

const HostMemory& GuardedHostMemory();

// Committed pages come zeroed and cost nothing until touched: a table sized
// for a million objects holds only the pages its objects reach. Null when the
// system refuses the size.
TableAllocator VirtualTableAllocator();

}  // namespace tamrisk

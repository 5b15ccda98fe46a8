#pragma once
// The module a caller's return address lies in, for the callers file. Names
// are kept per module base for the life of the process (reporter thread only).
#include <cstdint>

#include "probes/census_report.h"

namespace tamrisk {

CallerModule FindCallerModule(std::uint64_t address);

}  // namespace tamrisk

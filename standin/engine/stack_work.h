#pragma once
// Work inside the tick in code a stack walk must handle without unwind data:
// a leaf without it (--leaf-work-us), a caller without it (--no-unwind-work-us)
// and a copy of the leaf in executable memory outside every module (--anon-work-us).
#include "standin/options.h"

namespace standin {

// On the main thread, inside the tick.
void RunStackWork(const Options& options);

// The address ranges tests need to place sampled addresses.
void PrintStackWorkSummary();

}  // namespace standin

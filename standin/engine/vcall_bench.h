#pragma once
// A tight loop of virtual calls through an engine object's vtable, timed on
// this (the main) thread once before the plugins load and once after the run,
// so that one run gives what a patched slot adds per call (--vcall-bench).
#include <cstdint>

namespace standin {

// Nanoseconds per call over `calls` calls (best of a few rounds).
double TimeVirtualCalls(std::int64_t calls);

// Prints "vcall_bench: calls= base_ns= hooked_ns= added_ns_per_call= ratio=".
void PrintVcallBench(std::int64_t calls, double baseNanos, double hookedNanos);

}  // namespace standin

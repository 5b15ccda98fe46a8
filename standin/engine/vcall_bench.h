#pragma once
// A tight loop of virtual calls through an engine object's vtable, timed on
// this (the main) thread once before the plugins load and once after the run,
// so that one run gives what a patched slot adds per call (--vcall-bench).
// Each time the same calls are also timed in turns through a copy of the
// slot's function pointer taken at the start, which nothing patches: the slot
// loop's time beyond that one, after less before, is what the patch adds, and
// the machine's drift between the two times cancels.
#include <cstdint>

namespace standin {

struct VcallBenchTimes {
  double slotNanos = 0;    // per call through the vtable slot
  double directNanos = 0;  // per call through the copied pointer
};

// Best of a few rounds over `calls` calls each way.
VcallBenchTimes TimeVirtualCalls(std::int64_t calls);

// Prints "vcall_bench: calls= base_ns= hooked_ns= direct_before_ns= direct_after_ns= added_ns_per_call= ratio=".
void PrintVcallBench(std::int64_t calls, const VcallBenchTimes& before, const VcallBenchTimes& after);

}  // namespace standin

#pragma once
// --newton-bench: tight loops of two Newton.dll exports through the game's
// pointers on the main thread, once before the plugins load and once after
// the run, so that one run gives what a hook adds per call: a query a probe
// times (NewtonCollisionRayCast) and a change it only counts
// (NewtonBodySetVelocity), on a world of the benchmark's own that never updates.
#include <cstdint>

namespace standin {

struct NewtonBenchTimes {
  double timedNanos = 0;     // per NewtonCollisionRayCast call
  double countingNanos = 0;  // per NewtonBodySetVelocity call
};

// Best of a few rounds over `calls` calls of each; zeros without Newton.dll.
NewtonBenchTimes TimeNewtonCalls(std::int64_t calls);

// Prints "newton_bench: calls= timed_base_ns= timed_hooked_ns= timed_added_ns=
// counting_base_ns= counting_hooked_ns= counting_added_ns=".
void PrintNewtonBench(std::int64_t calls, const NewtonBenchTimes& base, const NewtonBenchTimes& hooked);

}  // namespace standin

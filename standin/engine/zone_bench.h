#pragma once
// A tight loop of nested zone pairs through the game's own BeginZone and
// EndZone, timed on this (the main) thread: once before the plugins load and
// once after the run, so that one run gives what a hook adds per pair.
#include <cstdint>

namespace standin {

// Nanoseconds per BeginZone/EndZone pair over `pairs` pairs (best of a few rounds).
double TimeZonePairs(std::int64_t pairs);

// Prints "zone_bench: pairs=… base_ns=… hooked_ns=… added_ns_per_pair=…".
void PrintZoneBench(std::int64_t pairs, double baseNanos, double hookedNanos);

}  // namespace standin

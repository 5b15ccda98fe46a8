#pragma once
// One sample of a thread: suspend, read its context, walk, resume. The sampler
// thread's loop and the benchmark share it.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "probes/sampler_walk.h"

namespace tamrisk {

struct SampleTarget {
  HANDLE thread = nullptr;
  StackWindow window;
  const SamplerModule* modules = nullptr;
  size_t moduleCount = 0;
  bool render = false;       // the zone comes from the zone profiler's watched thread
  bool scopeFilter = false;  // walk only inside a logic zone of the main thread
};

struct TakenSample {
  bool suspended = false;
  bool contextRead = false;
  int32_t zone = -1;
  bool logic = false;
  size_t frameCount = 0;
  uint64_t t0 = 0;  // before the suspension
  uint64_t t1 = 0;  // after the thread was resumed
};

// context must be 16-byte aligned; frames has room for kMaxSampleFrames.
TakenSample TakeSample(const SampleTarget& target, CONTEXT& context, uint64_t* frames);

// The process's modules, sorted by base, with their unwind tables.
std::vector<SamplerModule> ReadProcessModules();

// The thread's stack region; false when it cannot be found.
bool ResolveThreadStack(HANDLE thread, StackWindow& window);

}  // namespace tamrisk

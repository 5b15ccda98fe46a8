/*
 * Passes numbered jobs from the main thread to the render thread through a ring of slots. Post
 * fills a slot and publishes its number in posted_; RunNext runs the jobs in number order and
 * publishes done_, which frees the slot for reuse. WaitUntil watches done_ and, if given, a
 * release counter that a running job can advance early through Publish.
 */
#include "render/job_ring.h"

#include <cstring>

#include "profiler/clock.h"

namespace tamrisk {
namespace {

inline void Pause() { __builtin_ia32_pause(); }

inline bool Reached(uint64_t n, const RingCounter& done, const RingCounter* release) {
  return done.Load() >= n || (release != nullptr && release->Load() >= n);
}

}  // namespace

uint64_t JobRing::Post(RenderJob job, const void* data, size_t copyLength) {
  const uint64_t n = posted_.value.load(std::memory_order_relaxed) + 1;
  // Job 9 shares slot 1 with job 1 (9 & 7 = 1), so posting it first waits for job 1 to be done.
  if (n > kRingSlots) WaitForDone(n - kRingSlots);
  Slot& slot = slots_[n & (kRingSlots - 1)];
  slot.job = job;
  if (copyLength > 0) {
    std::memcpy(slot.bytes, data, copyLength < kInlineJobBytes ? copyLength : kInlineJobBytes);
    slot.data = slot.bytes;
  } else {
    slot.data = const_cast<void*>(data);
  }
  // Published last: a render thread that sees n may read the slot at once.
  posted_.value.exchange(n);
  if (renderAsleep_.value.exchange(0) != 0) events_.SetWake();
  return n;
}

void JobRing::WaitUntil(uint64_t n, const RingCounter* release) {
  const uint64_t t0 = ReadTsc();
  for (;;) {
    if (Reached(n, done_, release)) return;
    // The spin budget counts from the start of the whole wait, so once it is spent, each further
    // pass blocks on the event.
    if (ReadTsc() - t0 < mainSpin_) {
      Pause();
      continue;
    }
    mainWaiting_.value.exchange(1);
    if (!Reached(n, done_, release)) events_.WaitDone();
    mainWaiting_.value.store(0, std::memory_order_relaxed);
  }
}

uint64_t JobRing::RunNext() {
  const uint64_t i = started_.value.load(std::memory_order_relaxed);
  if (posted_.Load() == i) {
    const uint64_t t0 = ReadTsc();
    while (posted_.Load() == i) {
      if (ReadTsc() - t0 < renderSpin_) {
        Pause();
        continue;
      }
      renderAsleep_.value.exchange(1);
      if (posted_.Load() == i) events_.WaitWake();
      renderAsleep_.value.store(0, std::memory_order_relaxed);
    }
  }
  const uint64_t n = i + 1;
  started_.value.store(n, std::memory_order_relaxed);
  Slot& slot = slots_[n & (kRingSlots - 1)];
  const uint64_t begin = ReadTsc();
  slot.job(slot.data);
  const uint64_t spent = ReadTsc() - begin;
  // Must follow the job's return, because Post may then overwrite the inline bytes the job was
  // reading.
  done_.value.exchange(n);
  WakeMainIfWaiting();
  return spent;
}

void JobRing::Publish(RingCounter& counter, uint64_t value) {
  counter.value.exchange(value);
  WakeMainIfWaiting();
}

void JobRing::WakeMainIfWaiting() {
  if (mainWaiting_.value.exchange(0) != 0) events_.SetDone();
}

}  // namespace tamrisk

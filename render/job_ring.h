#pragma once
// The render thread's job ring: eight slots, one producer (the main thread),
// one consumer (the render thread). Jobs carry up to 48 bytes of data inline,
// so posting never allocates; a slot is reused only once its job is done.
//
// Hand-over is an atomic exchange; the blocking side is woken through an event
// only when it says it sleeps. Each sleeper sets its flag and then re-reads the
// counter it waits for; each publisher publishes the counter and then takes the
// flag. Whatever the interleaving, one of them sees the other, so no wake-up is
// lost. Both sides spin (with pause) for a bounded number of time-stamp ticks
// before they block.
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace tamrisk {

using RenderJob = void (*)(void* data);

constexpr uint64_t kRingSlots = 8;
constexpr size_t kInlineJobBytes = 48;

// The two auto-reset events under the waits.
class RingEvents {
 public:
  virtual void SetWake() = 0;
  virtual void WaitWake() = 0;  // render thread
  virtual void SetDone() = 0;
  // Main thread. May return before the event is set (the Windows wait returns
  // to deliver messages sent to the thread's windows); the caller re-checks.
  virtual void WaitDone() = 0;

 protected:
  ~RingEvents() = default;
};

// Written by one thread, published with an exchange, read with plain loads.
struct alignas(64) RingCounter {
  std::atomic<uint64_t> value{0};
  uint64_t Load() const { return value.load(std::memory_order_acquire); }
};

struct alignas(64) RingFlag {
  std::atomic<uint8_t> value{0};
};

class JobRing {
 public:
  explicit JobRing(RingEvents& events) : events_(events) {}

  void SetSpinTicks(uint64_t mainSpin, uint64_t renderSpin) {
    mainSpin_ = mainSpin;
    renderSpin_ = renderSpin;
  }

  // Main thread. Copies copyLength (≤ 48) bytes of data into the slot when
  // copyLength > 0, else passes data as it is. Waits first when eight jobs are
  // outstanding. Returns the job's number (from 1).
  uint64_t Post(RenderJob job, const void* data, size_t copyLength);

  // Main thread: until job n has returned.
  void WaitForDone(uint64_t n) { WaitUntil(n, nullptr); }
  // Main thread: until job n has returned or `release` reached n.
  void WaitForDoneOrRelease(uint64_t n, const RingCounter& release) { WaitUntil(n, &release); }

  // Render thread: waits for the next job, runs it, publishes it as done.
  // Returns the time-stamp ticks the job itself took.
  uint64_t RunNext();

  // Render thread: publishes a progress counter the main thread may wait for.
  void Publish(RingCounter& counter, uint64_t value);

  uint64_t Posted() const { return posted_.Load(); }
  uint64_t Done() const { return done_.Load(); }
  // Render thread only: the job running or run last.
  uint64_t Started() const { return started_.value.load(std::memory_order_relaxed); }

 private:
  struct Slot {
    RenderJob job = nullptr;
    void* data = nullptr;
    alignas(16) unsigned char bytes[kInlineJobBytes] = {};
  };

  void WaitUntil(uint64_t n, const RingCounter* release);
  void WakeMainIfWaiting();

  RingEvents& events_;
  uint64_t mainSpin_ = 0;
  uint64_t renderSpin_ = 0;
  Slot slots_[kRingSlots];
  RingCounter posted_;
  RingCounter started_;
  RingCounter done_;
  RingFlag renderAsleep_;
  RingFlag mainWaiting_;
};

}  // namespace tamrisk

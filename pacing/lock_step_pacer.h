#pragma once
// The tick decision that replaces the logic timer's WantUpdate: at most one tick
// per engine-loop pass, in one of three modes. Kept free of the host so the
// arithmetic runs against a simulated timer as well as the game's.
#include <atomic>
#include <cstdint>

namespace tamrisk {

enum LockStepModeCode : uint8_t { kLockStepOff = 0, kLockStepPaced = 1, kLockStepUnpaced = 2, kLockStepVariable = 3 };

// "off", "paced", "unpaced", "variable"; "?" for anything else.
const char* LockStepModeName(uint8_t mode);

// Fields of the logic timer in the supported build.
namespace logic_timer {
constexpr uint32_t kNextDue = 0;    // i64, timer clock units (µs)
constexpr uint32_t kStep = 8;       // f64, µs
constexpr uint32_t kRate = 40;      // i32, ticks per second
constexpr uint32_t kTimeScale = 48; // f64; not above 0 counts as 1
constexpr uint32_t kPassLimit = 56; // i32, most ticks per engine-loop pass
constexpr uint32_t kPassCount = 60; // i32, the timer's own count in this pass
}  // namespace logic_timer

// Engine fields the pacer reads.
constexpr uint32_t kEngineLoopEndFlag = 0;
constexpr uint32_t kEngineLimitFpsFlag = 136;

// What the pacer needs of the game.
struct PacerHost {
  bool (*wantUpdate)(void* timer, uintptr_t flag) = nullptr;  // the host's own function
  int64_t (*clock)(void* timer) = nullptr;                     // the timer's clock function
  const volatile int32_t* passCounter = nullptr;               // 0 on the first call of a pass
  uintptr_t (*engine)() = nullptr;                             // the validated engine or 0
  bool (*readByte)(uintptr_t object, uint32_t offset, uint8_t& value) = nullptr;
  uint64_t (*tsc)() = nullptr;
  double tscHz = 3e9;
  void (*limitFpsOffNotice)() = nullptr;  // called once, the first time LimitFPS is found off
};

// Written only on the main thread, read by the reporter.
struct LockStepCounters {
  uint64_t ticks = 0;
  uint64_t passesBehind = 0;
  uint64_t limitResets = 0;
  uint64_t passesWaited = 0;
  uint64_t lengthenedSteps = 0;
  uint64_t stepsAtCap = 0;
  uint64_t stepSumMicros = 0;
  std::atomic<uint64_t> longestStepMicros{0};  // taken and zeroed by the report
};

// True when the clock is past the next due time, or more than a second before it
// (a due time that far ahead is stale).
bool IsTimerDue(int64_t clock, int64_t nextDue);

class LockStepPacer {
 public:
  void Configure(uint8_t mode, double maxStepMicros, const PacerHost& host);
  uint8_t Mode() const { return mode_; }
  LockStepCounters& Counters() { return counters_; }

  // The replacement WantUpdate; `flag` goes to the host function unchanged.
  bool WantUpdate(void* timer, uintptr_t flag);

 private:
  bool TakeStep(void* timer, uintptr_t flag);
  bool TakeVariableStep(void* timer, uintptr_t flag);
  bool WaitUntilDue(void* timer, uintptr_t engine);
  bool IsDue(void* timer);

  uint8_t mode_ = kLockStepOff;
  double maxStepMicros_ = 1000.0 / 60.0 * 1000.0;
  PacerHost host_;
  bool limitFpsOffNoticed_ = false;
  LockStepCounters counters_;
};

}  // namespace tamrisk

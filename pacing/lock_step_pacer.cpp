#include "pacing/lock_step_pacer.h"

#include <cstring>

#include "host/object_field.h"

namespace tamrisk {
namespace {

template <typename T>
void SetField(void* object, uint32_t offset, T value) {
  std::memcpy(static_cast<uint8_t*>(object) + offset, &value, sizeof value);
}

}  // namespace

const char* LockStepModeName(uint8_t mode) {
  switch (mode) {
    case kLockStepOff: return "off";
    case kLockStepPaced: return "paced";
    case kLockStepUnpaced: return "unpaced";
    case kLockStepVariable: return "variable";
    default: return "?";
  }
}

bool IsTimerDue(int64_t clock, int64_t nextDue) {
  return static_cast<uint64_t>(clock - nextDue + 1000000) > 1000000u;
}

void LockStepPacer::Configure(uint8_t mode, double maxStepMicros, const PacerHost& host) {
  mode_ = mode;
  maxStepMicros_ = maxStepMicros;
  host_ = host;
}

bool LockStepPacer::IsDue(void* timer) {
  return IsTimerDue(host_.clock(timer), ReadField<int64_t>(timer, logic_timer::kNextDue));
}

bool LockStepPacer::WantUpdate(void* timer, uintptr_t flag) {
  const int32_t passCall = *host_.passCounter;
  if (mode_ == kLockStepUnpaced) {
    if (passCall != 0) return false;
    ++counters_.ticks;
    return true;
  }

  if (ReadField<int32_t>(timer, logic_timer::kPassLimit) != 1) {
    SetField<int32_t>(timer, logic_timer::kPassLimit, 1);
    ++counters_.limitResets;
  }

  if (passCall == 0) {
    const uintptr_t engine = host_.engine();
    uint8_t limitFps = 1;
    if (engine != 0 && !host_.readByte(engine, kEngineLimitFpsFlag, limitFps)) limitFps = 1;
    if (engine == 0 || limitFps != 0) {
      if (!IsDue(timer)) return false;
    } else {
      if (!limitFpsOffNoticed_) {
        limitFpsOffNoticed_ = true;
        if (host_.limitFpsOffNotice) host_.limitFpsOffNotice();
      }
      if (!IsDue(timer) && !WaitUntilDue(timer, engine)) return false;
    }
    return TakeStep(timer, flag);
  }

  if (mode_ == kLockStepVariable) return false;
  if (host_.wantUpdate(timer, flag)) {
    ++counters_.ticks;
    return true;
  }
  if (ReadField<int32_t>(timer, logic_timer::kPassCount) > 1) ++counters_.passesBehind;
  return false;
}

// Busy wait, with a pause between checks, so the tick starts within one clock
// check of being due; bounded at 50 ms and cut short when the game loop ends.
bool LockStepPacer::WaitUntilDue(void* timer, uintptr_t engine) {
  const uint64_t start = host_.tsc();
  const uint64_t limit = static_cast<uint64_t>(0.05 * host_.tscHz);
  for (;;) {
    uint8_t ending = 0;
    if (host_.readByte(engine, kEngineLoopEndFlag, ending) && ending != 0) return false;
    if (host_.tsc() - start > limit) return false;
    if (IsDue(timer)) {
      ++counters_.passesWaited;
      return true;
    }
    __builtin_ia32_pause();
  }
}

bool LockStepPacer::TakeStep(void* timer, uintptr_t flag) {
  if (mode_ == kLockStepVariable) return TakeVariableStep(timer, flag);
  const bool granted = host_.wantUpdate(timer, flag);
  if (granted) ++counters_.ticks;
  return granted;
}

// One tick whose step is lengthened by the frame's lateness, so game time keeps
// real time; the host takes the step it finds in the timer.
bool LockStepPacer::TakeVariableStep(void* timer, uintptr_t flag) {
  const int64_t now = host_.clock(timer);
  const int32_t rate = ReadField<int32_t>(timer, logic_timer::kRate);
  const double nominal = rate >= 1 ? 1000000.0 / rate : ReadField<double>(timer, logic_timer::kStep);
  double scale = ReadField<double>(timer, logic_timer::kTimeScale);
  if (!(scale > 0)) scale = 1;
  const int64_t nextDue = ReadField<int64_t>(timer, logic_timer::kNextDue);
  const double lateness = now > nextDue ? static_cast<double>(now - nextDue) * scale : 0;
  double step = nominal + lateness;
  if (step > maxStepMicros_) {
    ++counters_.stepsAtCap;
    step = maxStepMicros_ > nominal ? maxStepMicros_ : nominal;
  }
  SetField<double>(timer, logic_timer::kStep, step);
  SetField<int64_t>(timer, logic_timer::kNextDue, now - 1);
  if (!host_.wantUpdate(timer, flag)) {
    SetField<double>(timer, logic_timer::kStep, nominal);
    return false;
  }
  // The host moved the due time on by the lengthened step; the next tick is due one
  // nominal step from now, so the next frame's lateness is measured from real time
  // and a steady slow frame keeps getting its full lateness (game time keeps up).
  SetField<int64_t>(timer, logic_timer::kNextDue, now - 1 + static_cast<int64_t>(nominal + 0.5));
  ++counters_.ticks;
  if (step > nominal * 1.02) ++counters_.lengthenedSteps;
  const auto rounded = static_cast<uint64_t>(step + 0.5);
  counters_.stepSumMicros += rounded;
  if (rounded > counters_.longestStepMicros.load(std::memory_order_relaxed))
    counters_.longestStepMicros.store(rounded, std::memory_order_relaxed);
  return true;
}

}  // namespace tamrisk

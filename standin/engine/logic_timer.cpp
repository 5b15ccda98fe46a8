#include "standin/engine/logic_timer.h"

#include "standin/engine/engine_loop.h"
#include "standin/engine/run_state.h"
#include "standin/engine/stack_walk.h"
#include "standin/image/game_symbols.h"

namespace standin {

namespace {

void SetTimerRate(LogicTimer& timer, int rate) {
  timer.rate = rate;
  timer.stepMicros = 1e6 / rate;
}

}  // namespace

void SetUpdatesPerSec(Engine& engine, int rate) {
  SetTimerRate(*engine.timer, rate);
  engine.stepSeconds = 1.0f / static_cast<float>(rate);
}

void TakeTimerStep(Engine& engine) {
  static std::int32_t stepRate = 0;
  if (engine.timer->rate == stepRate) return;
  stepRate = engine.timer->rate;
  engine.stepSeconds = static_cast<float>(engine.timer->stepMicros / 1e6);
}

void PinTickRate(Engine& engine, int rate) {
  const int limit = engine.timer->passLimit > 0 ? engine.timer->passLimit : 1;
  const int divisor = rate / limit > 0 ? rate / limit : 1;
  game_cEngine_SetUpdatesPerSec(&engine, rate, divisor);
}

void ResetTimer(LogicTimer& timer) {
  timer.nextDue = game_TimerClock(&timer);
  timer.passCount = 0;
}

void EndUpdateLoop(LogicTimer& timer) {
  if (timer.passCount > timer.passLimit) ResetTimer(timer);
  timer.passCount = 0;
}

}  // namespace standin

namespace {

// The clock's call site in WantUpdate, right after its prologue.
bool CalledFromWantUpdate(const void* returnAddress) {
  return returnAddress == reinterpret_cast<const char*>(game_WantUpdate) + 30;
}

}  // namespace

// The timer's setter (RVA 0x555530), reached from cEngine::SetUpdatesPerSec:
// the rate, its step, and a pass limit of rate / divisor (at least 1).
extern "C" void game_LogicTimerSetUpdatesPerSecAt(standin::LogicTimer* timer, int rate, int divisor) {
  if (rate < 1) rate = 1;
  standin::SetTimerRate(*timer, rate);
  const int limit = divisor > 0 ? rate / divisor : rate;
  timer->passLimit = limit > 0 ? limit : 1;
}

extern "C" std::int64_t game_TimerClock(standin::LogicTimer*) {
  standin::RunCounters& counters = standin::CurrentRun().counters;
  if (counters.stackWalkTimer < 0 && CalledFromWantUpdate(__builtin_return_address(0))) {
    counters.stackWalkTimer = standin::StackWalkPassesThrough({reinterpret_cast<const void*>(game_WantUpdate),
                                                               reinterpret_cast<const void*>(game_cEngine_RunPass),
                                                               reinterpret_cast<const void*>(standin::RunEngine)})
                                  ? 1
                                  : 0;
  }
  return standin::NowMicros();
}

// The body of WantUpdate after its prologue has read the clock. A tick is due
// once the clock reaches the next due time; each granted tick moves that time
// on by one step. Due ticks beyond the pass limit are refused (and counted in
// passCount, so the caller can tell a backlog from an idle timer).
extern "C" bool game_WantUpdateAt(standin::LogicTimer* timer, int /*flag*/, std::int64_t now) {
  if (now < timer->nextDue) return false;
  timer->passCount += 1;
  if (timer->passCount > timer->passLimit) return false;
  const double step = timer->stepMicros > 0 ? timer->stepMicros : 1e6 / 60;
  timer->nextDue += static_cast<std::int64_t>(step + 0.5);
  return true;
}

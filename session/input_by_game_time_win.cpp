// The BeginInputUpdate hook of a playback whose input follows game time.
#include <windows.h>

#include "core/log_format.h"
#include "host/code_check.h"
#include "host/engine_state.h"
#include "host/guarded_memory.h"
#include "host/hook_installer.h"
#include "session/input_by_game_time.h"
#include "session/input_merge.h"
#include "session/session_controller.h"
#include "session/session_log.h"
#include "session/session_sites.h"

namespace tamrisk {
namespace {

constexpr uint32_t kTimerStepMicros = 8;  // the logic timer's tick length, f64 microseconds

using BeginInputUpdateFunction = void (*)(void* lowLevelInput);

// Set once at installation, before the hook is enabled.
const SessionController* g_session = nullptr;
// Lives as long as the hook may run, because the detour uses it on every merging tick.
InputByGameTime* g_merge = nullptr;
void* g_trampoline = nullptr;

// Collects the clock values for one tick. False means that the engine, its timer or its rate is
// not available, or that the game clock is negative; the tick then takes its one frame as usual.
bool ReadMergeClock(MergeClock& clock) {
  const uintptr_t timer = GetLogicTimer();
  EngineTiming timing;
  double stepMicros = 0;
  if (GetEngine() == 0 || timer == 0 || !ReadEngineTiming(timing) || timing.rate == 0 ||
      !GuardedRead(reinterpret_cast<const void*>(timer + kTimerStepMicros), &stepMicros, sizeof stepMicros))
    return false;
  clock.gameClock = ReadGameClock();
  // Microseconds to seconds, the unit of the game clock it is added to: a step of 50000 becomes
  // 0.05.
  clock.stepSeconds = stepMicros * 1e-6;
  clock.rate = timing.rate;
  return clock.gameClock >= 0;
}

// The merge has to come before the trampoline, since the original function takes the front frame
// and must find the later ones already folded into it. The original runs on every path, merged or
// not.
void BeginInputUpdateDetour(void* lowLevelInput) {
  const uintptr_t input = reinterpret_cast<uintptr_t>(lowLevelInput);
  uint8_t playing = 0, paused = 0;
  MergeClock clock;
  // A flag that cannot be read counts as not playing. The merge itself loads without guards, so
  // these tests must stay in front of it.
  if (g_session->Active() && ReadU8(input, session_field::kInputPlaying, playing) && playing != 0 &&
      ReadU8(input, session_field::kInputPaused, paused) && paused == 0 && ReadMergeClock(clock))
    g_merge->BeforeFrameTaken(input, clock);
  reinterpret_cast<BeginInputUpdateFunction>(g_trampoline)(lowLevelInput);
}

}  // namespace

bool InstallFollowGameTime(uintptr_t hostBase, SessionController& session) {
  void* target = reinterpret_cast<void*>(hostBase + kBeginInputUpdateSite.rva);
  if (CheckPatched(target, kBeginInputUpdateSite.pattern, kBeginInputUpdateSite.resumeOffset) == kCodeMismatch) {
    SessionLog(kWarn, L"BeginInputUpdate signature mismatch at RVA 0x5ECAB0; the input follows ticks");
    return false;
  }
  // Both pointers must be set before CreateHook, because the detour dereferences them without a
  // null test.
  g_session = &session;
  g_merge = new InputByGameTime(session.FramesMerged());
  std::wstring reason;
  if (!CreateHook(target, reinterpret_cast<void*>(&BeginInputUpdateDetour), &g_trampoline, L"BeginInputUpdate",
                  reason)) {
    SessionLog(kWarn, L"%ls; the input follows ticks", reason.c_str());
    return false;
  }
  SessionLog(kInfo,
             L"playback input follows game time: a tick longer than the recording's step takes the recorded frames "
             L"of the time it covers");
  return true;
}

}  // namespace tamrisk

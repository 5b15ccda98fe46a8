/*
 * Connects the lock-step pacer to the running game. InstallLockStep checks the engine code, reads
 * the needed addresses out of it, configures the pacer and then hooks WantUpdate. From then on the
 * game's calls pass through the detour into the shared pacer, which can call on to the host
 * function through the saved pointer. A window report reads the same pacer's counters and logs
 * them.
 */
#include <windows.h>

#include <cstring>

#include "core/log.h"
#include "host/engine_state.h"
#include "host/hook_installer.h"
#include "pacing/engine_loop_sites.h"
#include "pacing/lock_step.h"
#include "pacing/lock_step_pacer.h"
#include "pacing/lock_step_report.h"
#include "profiler/clock.h"
#include "profiler/window_reports.h"

namespace tamrisk {
namespace {

// Operands inside the two checked sequences: the call to the timer's clock at
// WantUpdate + 25, and the pass counter store at the pass start.
constexpr uint32_t kClockCallOperandRva = 0x55561A;
constexpr uint32_t kPassCounterOperandRva = 0x39CCF1;
// The displacement counts from the end of the store instruction, 4 bytes after its operand begins.
constexpr uint32_t kPassCounterStoreEndRva = 0x39CCF5;

// Global because the detour and the report callback are plain functions that carry no context of
// their own.
LockStepPacer g_pacer;
LockStepReporter g_reporter;
// Filled in by CreateHook; it stays null until then, so HostWantUpdate must not be called earlier.
bool (*g_hostWantUpdate)(void* timer, uintptr_t flag) = nullptr;

// Reads the pointer at each call, which lets the pacer be configured before the hook has supplied
// it.
bool HostWantUpdate(void* timer, uintptr_t flag) { return g_hostWantUpdate(timer, flag); }

bool WantUpdateDetour(void* timer, uintptr_t flag) { return g_pacer.WantUpdate(timer, flag); }

uint64_t Tsc() { return ReadTsc(); }

void NoticeLimitFpsOff() { LogLine(kInfo, L"Lock-step: LimitFPS is off; each frame waits for its tick here instead"); }

void ReportWindow(const WindowReportArgs&) { LockStepReport(); }

std::string ModeText(uint8_t mode, double maxStepMs) {
  switch (mode) {
    case kLockStepPaced:
      return "paced, at most one tick per frame (the timer drops a backlog instead of catching up)";
    case kLockStepUnpaced:
      return "unpaced, one tick per frame as fast as frames go (tests only: the game runs faster than real time)";
    default:
      return FormatNarrow(
          "variable, one tick per frame, a late frame's tick longer by its lateness (at most %.1f ms) so the game "
          "keeps real time",
          maxStepMs);
  }
}

// A cap of one tick (the default at the game's 60 ticks per second) leaves no room
// to lengthen a step; the engine's rate decides when it can be read now.
bool CanLengthen(double maxStepMs) {
  EngineTiming timing;
  const double rate = ReadEngineTiming(timing) && timing.rate >= 1 ? timing.rate : 60.0;
  // The 2 % margin matches the pacer's threshold for counting a step as lengthened. At 60 ticks
  // per second the cap must exceed 17.0 ms (16.667 * 1.02).
  return maxStepMs > 1000.0 / rate * 1.02;
}

}  // namespace

bool InstallLockStep(const HostImage& image, uint8_t mode, double maxStepMs, std::wstring& reason) {
  bool chained = false;
  // Must come first: the operand reads below make sense only in code that matched.
  if (!CheckEngineLoop(image.base, reason, &chained)) return false;

  const auto at = [&](uint32_t rva) { return reinterpret_cast<const void*>(image.base + rva); };
  PacerHost host;
  host.wantUpdate = HostWantUpdate;
  // The operand sits 26 bytes into WantUpdate, beyond the 5 bytes that another mod's jump may have
  // replaced, so it is readable in the chained case too.
  host.clock = reinterpret_cast<int64_t (*)(void*)>(Rel32Target(at(kClockCallOperandRva), at(kClockCallOperandRva + 4)));
  int32_t counterDisplacement = 0;
  std::memcpy(&counterDisplacement, at(kPassCounterOperandRva), sizeof counterDisplacement);
  // The displacement is signed and widened to 64 bits in the sum, so a counter located below the
  // code also resolves.
  host.passCounter =
      reinterpret_cast<const volatile int32_t*>(image.base + kPassCounterStoreEndRva + counterDisplacement);
  host.engine = GetEngine;
  host.readByte = ReadU8;
  host.tsc = Tsc;
  host.tscHz = TscHz();
  host.limitFpsOffNotice = NoticeLimitFpsOff;
  // Comes before the hook so that the detour finds a complete configuration on its first call.
  // Milliseconds become microseconds, the unit of the timer's step.
  g_pacer.Configure(mode, maxStepMs * 1000.0, host);

  void* target = reinterpret_cast<void*>(image.base + kWantUpdateSite.rva);
  if (!CreateHook(target, reinterpret_cast<void*>(WantUpdateDetour), reinterpret_cast<void**>(&g_hostWantUpdate),
                  L"WantUpdate", reason)) {
    // Puts the mode back to off, so LockStepMode does not report a mode that was never installed.
    g_pacer.Configure(kLockStepOff, maxStepMs * 1000.0, host);
    return false;
  }
  // Registered only once the hook exists, so a failed install adds no report lines.
  SetWindowReport(WindowReportSlot::kLockStep, ReportWindow);
  std::string line = "Lock-step: " + ModeText(mode, maxStepMs);
  if (chained) line += "; WantUpdate already hooked by another mod (chained)";
  LogNarrow(kInfo, line);
  if (mode == kLockStepVariable && !CanLengthen(maxStepMs))
    LogLine(kWarn, L"Lock-step: variable mode with MaxStepMs at one tick never lengthens a step; raise [LockStep] "
                   L"MaxStepMs");
  return true;
}

void LockStepReport() {
  // Ticks divided by their frequency give seconds on the same scale for every window, as the
  // reporter's elapsed time requires.
  const double now = static_cast<double>(ReadTsc()) / TscHz();
  LogNarrow(kInfo, g_reporter.Report(g_pacer.Mode(), g_pacer.Counters(), ReadGameClock(), now));
}

uint8_t LockStepMode() { return g_pacer.Mode(); }

}  // namespace tamrisk

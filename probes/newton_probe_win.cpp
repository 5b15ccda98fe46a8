#include <windows.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>

#include "core/log.h"
#include "core/wide_text.h"
#include "host/code_check.h"
#include "host/hook_installer.h"
#include "probes/newton_callback_sites.h"
#include "probes/newton_census.h"
#include "probes/newton_probe.h"
#include "probes/newton_report.h"
#include "probes/newton_update.h"
#include "profiler/clock.h"
#include "profiler/profiler_api.h"
#include "profiler/reporter.h"
#include "profiler/window_reports.h"
#include "profiler/zone_tls_win.h"

namespace tamrisk {
namespace {

using namespace newton;
namespace api = newton_api;

// The wrappers' state: set up at installation, before the hooks go live.
constinit NewtonProbeCore g_core;

// The last census; written by the updating thread, read by the reporter.
SRWLOCK g_censusLock = SRWLOCK_INIT;
// Replaced as a whole under the lock, so a reader cannot see a mixture of two censuses.
BodyCensus g_census;

// The reporter's previous snapshot (reporter thread only).
NewtonSnapshot g_previous;

// Newton's performance clock: the time-stamp counter / 16 fits its u32 ticks.
unsigned NewtonPerformanceTicks() { return static_cast<uint32_t>(ReadTsc() >> 4); }

// The time since `t0` into the call's cell.
inline void RecordTimed(int id, int32_t threadIndex, uint64_t t0) {
  // Read before the cell is worked out, which keeps that bookkeeping out of the measured time.
  const uint64_t t1 = ReadTsc();
  // Off the main thread, thread index 18 lands in cell 2 (18 & 15); without an index, thread id 20
  // lands in cell 5 (20 >> 2).
  const int cell = CellOf(threadIndex, ThisThreadId(), TheZoneProfiler().MainThreadId());
  AddTimedCall(g_core.counters.timed[id], cell, t1 - t0);
}

template <int kIndexArg, typename... A>
inline int32_t ThreadIndexOf(A... args) {
  // Decided at compile time, because std::get with index -1 would not compile for the entry points
  // that have no thread index.
  if constexpr (kIndexArg < 0)
    return kNoThreadIndex;
  else
    return static_cast<int32_t>(std::get<kIndexArg>(std::forward_as_tuple(args...)));
}

// A timed entry point of signature `Fn`; kIndexArg is the zero-based position
// of Newton's thread index among its arguments (-1: none).
template <int kId, int kIndexArg, typename Fn>
struct Timed;
// Splits the function type into result and arguments, so that the detour gets exactly the
// signature of the function it replaces.
template <int kId, int kIndexArg, typename R, typename... A>
struct Timed<kId, kIndexArg, R (*)(A...)> {
  static inline R (*original)(A...) = nullptr;
  static R Detour(A... args) {
    // The time is inclusive: whatever the original calls, other wrapped functions among them,
    // counts here as well as in its own entry.
    const uint64_t t0 = ReadTsc();
    // A void result cannot be held in a variable until the time is recorded, hence the two
    // branches.
    if constexpr (std::is_void_v<R>) {
      original(args...);
      RecordTimed(kId, ThreadIndexOf<kIndexArg>(args...), t0);
    } else {
      const R result = original(args...);
      RecordTimed(kId, ThreadIndexOf<kIndexArg>(args...), t0);
      return result;
    }
  }
};

template <int kId, typename Fn>
struct Counted;
// The id keeps instances apart: NewtonBodySetMatrix and NewtonBodySetVelocity have the same
// signature and would otherwise share one original pointer.
template <int kId, typename R, typename... A>
struct Counted<kId, R (*)(A...)> {
  static inline R (*original)(A...) = nullptr;
  static R Detour(A... args) {
    AddPlain(g_core.counters.plain[kId]);
    return original(args...);
  }
};

// NewtonBodySetFreezeState and NewtonBodySetAutoSleep: one counter for a
// non-zero state, one for zero.
template <int kOn, int kOff>
struct StateCounted {
  static inline api::BodySetState original = nullptr;
  static void Detour(const NewtonBody* body, int state) {
    AddPlain(g_core.counters.plain[state != 0 ? kOn : kOff]);
    original(body, state);
  }
};

// The four setters: the override in place of the game's value, and a log line
// (the game calls them a few times per world).
template <Setter kSetter>
struct SetterHook {
  static inline api::WorldSetValue original = nullptr;
  static void Detour(const NewtonWorld* world, int requested) {
    // OnSetter is given the game's value and returns the one to pass on, so the log line can show
    // both.
    const int32_t applied = g_core.setup.OnSetter(kSetter, world, requested);
    LogNarrow(kInfo, SetterLine(kSetter, reinterpret_cast<uintptr_t>(world), requested, applied));
    original(world, applied);
  }
};

void TakeCensus(const NewtonWorld* world) {
  const uint64_t t0 = ReadTsc();
  BodyCensus counts;
  // Without the needed exports the stored census and its serial stay as they were.
  if (!CountBodies(g_core.api, world, counts)) return;
  // Taken before the lock, so waiting for a reader does not add to the duration.
  counts.durationMs = TicksToMillis(ReadTsc() - t0);
  AcquireSRWLockExclusive(&g_censusLock);
  // Two snapshots with the same serial therefore carry the same census.
  counts.serial = g_census.serial + 1;
  g_census = counts;
  ReleaseSRWLockExclusive(&g_censusLock);
}

// The order keeps the update's time clean of the probe's work: BeforeUpdate ends before t0 is
// read, and the census starts after the time is recorded. The census also needs the update to have
// returned, as it walks the world's bodies on this thread.
struct UpdateHook {
  static inline api::Update original = nullptr;
  static void Detour(const NewtonWorld* world, float step) {
    BeforeUpdate(g_core, world, &NewtonPerformanceTicks);
    const uint64_t t0 = ReadTsc();
    original(world, step);
    RecordTimed(kUpdate, kNoThreadIndex, t0);
    if (AfterUpdate(g_core, world, step)) TakeCensus(world);
  }
};

// The wrappers' signatures differ, so both addresses are kept untyped to fit in one table.
struct HookEntry {
  const char* name;
  void* detour;
  // Address of the wrapper's static pointer, which CreateHook fills in; the detour calls through
  // it.
  void** original;
};

template <typename Hook>
HookEntry EntryOf(const char* name) {
  return {name, reinterpret_cast<void*>(&Hook::Detour), reinterpret_cast<void**>(&Hook::original)};
}

// In the order they are hooked; the thread index position counts from 0.
const HookEntry kExportHooks[] = {
    EntryOf<UpdateHook>("NewtonUpdate"),
    EntryOf<Timed<kCollide, 9, api::CollisionCollide>>("NewtonCollisionCollide"),
    EntryOf<Timed<kPointDistance, 6, api::CollisionPointDistance>>("NewtonCollisionPointDistance"),
    EntryOf<Timed<kCollisionRay, -1, api::CollisionRayCast>>("NewtonCollisionRayCast"),
    EntryOf<Timed<kWorldRay, -1, api::WorldRayCast>>("NewtonWorldRayCast"),
    EntryOf<Timed<kAabbQuery, -1, api::WorldForEachBodyInAabbDo>>("NewtonWorldForEachBodyInAABBDo"),
    EntryOf<Counted<kSetMatrix, api::BodySetVector>>("NewtonBodySetMatrix"),
    EntryOf<Counted<kSetVelocity, api::BodySetVector>>("NewtonBodySetVelocity"),
    EntryOf<Counted<kSetOmega, api::BodySetVector>>("NewtonBodySetOmega"),
    EntryOf<StateCounted<kFreeze, kUnfreeze>>("NewtonBodySetFreezeState"),
    EntryOf<StateCounted<kAutoSleepOn, kAutoSleepOff>>("NewtonBodySetAutoSleep"),
    EntryOf<Counted<kAddForce, api::BodySetVector>>("NewtonBodyAddForce"),
    EntryOf<Counted<kSetForce, api::BodySetVector>>("NewtonBodySetForce"),
    EntryOf<Counted<kAddTorque, api::BodySetVector>>("NewtonBodyAddTorque"),
    EntryOf<Counted<kAddImpulse, api::BodyAddImpulse>>("NewtonBodyAddImpulse"),
    EntryOf<Counted<kCreateBody, api::CreateBody>>("NewtonCreateBody"),
    EntryOf<Counted<kDestroyBody, api::DestroyBody>>("NewtonDestroyBody"),
    EntryOf<SetterHook<Setter::kThreads>>("NewtonSetThreadsCount"),
    EntryOf<SetterHook<Setter::kSolver>>("NewtonSetSolverModel"),
    EntryOf<SetterHook<Setter::kFriction>>("NewtonSetFrictionModel"),
    EntryOf<SetterHook<Setter::kPlatform>>("NewtonSetPlatformArchitecture"),
};

// The game's physics callbacks, hooked where their first bytes match.
struct CallbackHook {
  HookEntry hook;
  const CodeSite& site;
};

const CallbackHook kCallbackHooks[] = {
    {EntryOf<Timed<kForce, 2, api::ApplyForceAndTorque>>("ForceAndTorqueCallback"), kForceAndTorqueCallbackSite},
    {EntryOf<Timed<kTransform, 2, api::SetTransform>>("TransformCallback"), kTransformCallbackSite},
    {EntryOf<Timed<kOverlap, 3, api::OnAabbOverlap>>("AabbOverlapCallback"), kAabbOverlapCallbackSite},
    {EntryOf<Timed<kContact, 2, api::ContactsProcess>>("ContactProcessCallback"), kContactProcessCallbackSite},
};

// A missing export leaves out null, so callers have to test it. Fn has to match the export's real
// signature, which nothing here can check.
template <typename Fn>
void Resolve(HMODULE module, const char* name, Fn& out) {
  out = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// A failure costs one counter only: the reason is logged here and the installation goes on.
bool CreateCounterHook(void* target, const HookEntry& entry) {
  std::wstring reason;
  if (CreateHook(target, entry.detour, entry.original, WidenAscii(entry.name), reason)) return true;
  LogLine(kWarn, L"Newton probe: " + reason + L"; counter disabled");
  return false;
}

}  // namespace

int InstallNewtonProbe(uintptr_t hostBase, const NewtonOverrides& overrides, std::wstring& reason) {
  g_core.setup.SetOverrides(overrides);
  const HMODULE module = GetModuleHandleW(L"Newton.dll");
  if (module == nullptr) {
    reason = L"Newton.dll is not loaded";
    return 0;
  }
  api::WorldGetVersion getVersion = nullptr;
  Resolve(module, "NewtonWorldGetVersion", getVersion);
  const int version = getVersion != nullptr ? getVersion() : -1;
  LogNarrow(kInfo, "Newton version " + std::to_string(version));
  if (version != 236) {
    reason = L"unsupported Newton version (expected 236)";
    return 0;
  }

  NewtonReadApi& readApi = g_core.api;
  Resolve(module, "NewtonGetThreadsCount", readApi.getThreadsCount);
  Resolve(module, "NewtonReadPerformanceTicks", readApi.readPerformanceTicks);
  Resolve(module, "NewtonReadThreadPerformanceTicks", readApi.readThreadPerformanceTicks);
  Resolve(module, "NewtonSetPerformanceClock", readApi.setPerformanceClock);
  Resolve(module, "NewtonWorldGetBodyCount", readApi.getBodyCount);
  Resolve(module, "NewtonWorldGetConstraintCount", readApi.getConstraintCount);
  Resolve(module, "NewtonWorldGetFirstBody", readApi.getFirstBody);
  Resolve(module, "NewtonWorldGetNextBody", readApi.getNextBody);
  Resolve(module, "NewtonBodyGetFreezeState", readApi.getFreezeState);
  Resolve(module, "NewtonBodyGetSleepState", readApi.getSleepState);
  Resolve(module, "NewtonBodyGetAutoSleep", readApi.getAutoSleep);
  Resolve(module, "NewtonBodyGetMassMatrix", readApi.getMassMatrix);

  int hooks = 0;
  for (const HookEntry& entry : kExportHooks) {
    void* target = reinterpret_cast<void*>(GetProcAddress(module, entry.name));
    if (target == nullptr) {
      LogNarrow(kWarn, std::string("Newton probe: ") + entry.name + " not found; counter disabled");
      continue;
    }
    if (CreateCounterHook(target, entry)) ++hooks;
  }
  // The per-update thread change goes past the wrapper: through its trampoline,
  // or straight to the export when it could not be hooked.
  readApi.setThreadsCount = SetterHook<Setter::kThreads>::original;
  if (readApi.setThreadsCount == nullptr) Resolve(module, "NewtonSetThreadsCount", readApi.setThreadsCount);

  for (const CallbackHook& callback : kCallbackHooks) {
    void* target = reinterpret_cast<void*>(hostBase + callback.site.rva);
    if (!MatchCode(target, callback.site.pattern)) {
      LogNarrow(kWarn, std::string("Newton probe: ") + callback.hook.name + " signature mismatch; counter disabled");
      continue;
    }
    if (CreateCounterHook(target, callback.hook)) ++hooks;
  }

  if (hooks == 0) {
    reason = L"no Newton export or physics callback could be hooked";
    return 0;
  }
  SetWindowReport(WindowReportSlot::kNewtonProbe, &WriteNewtonWindow);
  return hooks;
}

// This is a flag, not a count: two requests before the next update ask for one census.
void RequestBodyCensus() { g_core.censusRequested.store(true, std::memory_order_release); }

void SetStepThreads(int32_t threads) { g_core.setup.SetStepThreads(threads); }

NewtonSnapshot ReadNewtonSnapshot() {
  // Held only for the copy, so the updating thread does not wait while the counters are read.
  AcquireSRWLockShared(&g_censusLock);
  const BodyCensus census = g_census;
  ReleaseSRWLockShared(&g_censusLock);
  return ReadCounters(g_core.counters, g_core.setup.Applied(), census);
}

void WriteNewtonWindow(const WindowReportArgs& args) {
  const NewtonSnapshot now = ReadNewtonSnapshot();
  // The previous snapshot starts out as zeros, so the first window holds everything counted since
  // the hooks went live.
  const NewtonSnapshot window = Difference(now, g_previous);
  NewtonWindowInput input;
  input.window = CurrentReportWindow();
  input.elapsedSeconds = args.elapsedSeconds;
  input.windowSeconds = args.windowSeconds;
  input.ticks = args.ticks;
  input.stepName = args.stepName;
  AppendReporterFile(ReportFileId::kNewton, NewtonCsvRow(input, window));
  for (const std::string& line : NewtonLogLines(input, window)) LogNarrow(kInfo, line);
  // The reported snapshot is kept, not a fresh one: calls counted while the row was being written
  // fall into the next window and are not lost.
  g_previous = now;
  // Asked for after this window's snapshot, so the new census can show up in the next row at the
  // earliest.
  RequestBodyCensus();
}

}  // namespace tamrisk

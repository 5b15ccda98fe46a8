#include "standin/engine/scripts.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <thread>

#include "standin/engine/run_state.h"
#include "standin/engine/synthetic_work.h"
#include "standin/engine/zone_truth.h"
#include "standin/engine/zones.h"
#include "standin/image/game_symbols.h"

namespace standin {
namespace {

// What the game passes as Prepare's flags, and what a finished run returns
// (asEXECUTION_FINISHED).
constexpr int kPrepareFlags = 0x5C;
constexpr int kFinished = 0;
// AngelScript's readers at once on the shared side.
constexpr LONG kMaxReaders = 10;

void CountBadArguments() { CurrentRun().counters.badArguments.fetch_add(1, std::memory_order_relaxed); }

void SetText(HostString& string, std::string_view text) {
  if (text.size() > HostString::kInlineCapacity) {
    string.heapChars = new char[text.size() + 1];
    string.capacity = text.size() | HostString::kInlineCapacity;
  }
  char* chars = const_cast<char*>(string.Chars());
  std::memcpy(chars, text.data(), text.size());
  chars[text.size()] = 0;
  string.size = text.size();
}

int RunScript(ScriptRunner* runner);
const void* const kRunnerVtable[8] = {nullptr, nullptr, nullptr, nullptr, nullptr,
                                      reinterpret_cast<const void*>(&RunScript), nullptr, nullptr};

// One script with its context and the caller that prepares it; a null name
// leaves that object out.
struct Script {
  ScriptModule module{};
  ScriptFunction function{};
  ScriptRunner runner{};
  ScriptContext context{};
  ScriptCaller caller{};

  Script(const char* moduleName, const char* declaration, std::string_view prepareName, int workMicros = 0,
         Script* nested = nullptr) {
    if (moduleName != nullptr) {
      SetText(module.name, moduleName);
      context.module = &module;
    }
    if (declaration != nullptr) {
      SetText(function.declaration, declaration);
      context.function = &function;
    }
    runner = {kRunnerVtable, &context, workMicros, nested != nullptr ? &nested->caller : nullptr};
    context.runner = &runner;
    caller.context = &context;
    SetText(caller.name, prepareName);
  }

  void Prepare() { game_ScriptPrepare(&caller, &caller.name, kPrepareFlags); }
  void Execute() { game_ScriptExecute(&context); }
};

// Longer than a key keeps of a name (47) and of a prepared name (95).
constexpr char kLongModule[] = "maps/01_bunker_entrance/01_bunker_entrance_level_script.hps";
constexpr char kLongFunction[] = "void OnPlayerEntersFloodedCorridor(string &in asParent, string &in asChild)";
constexpr char kLongPrepare[] =
    "OnPlayerEntersFloodedCorridorWhileCarryingTheLanternAndTheGeneratorIsStillRunningAndTheDoorIsLocked";

// Made at the first tick, after the options are read.
struct Scripts {
  Script inner{"game", "void OnUpdate()", "OnUpdate", CurrentRun().options.scriptInnerMicros};
  Script outer{"game", "void OnOuter()", "OnOuter", CurrentRun().options.scriptOuterMicros, &inner};
  Script tick{"game", "void OnTick(float, int)", "OnTick"};
  Script longNames{kLongModule, kLongFunction, kLongPrepare};
  Script nullObjects{nullptr, nullptr, "OnNullObjects"};
  Script lone{"game", "void OnIdle()", ""};
  Script worker{"game", "void OnTick(float, int)", "OnTick"};
  ScriptLock lock{};

  Scripts() { lock.readLocks = CreateSemaphoreW(nullptr, kMaxReaders, kMaxReaders, nullptr); }
};

Scripts& TheScripts() {
  static Scripts scripts;
  return scripts;
}

std::uint64_t g_lockPairs = 0;

// The worker thread: the pairs each tick hands it, while the tick waits.
HANDLE g_workerWake = nullptr;
HANDLE g_workerDone = nullptr;
std::thread g_workerThread;
std::atomic<bool> g_workerStop{false};

void WorkerLoop() {
  for (;;) {
    WaitForSingleObject(g_workerWake, INFINITE);
    if (g_workerStop.load()) return;
    Script& script = TheScripts().worker;
    for (int i = 0; i < CurrentRun().options.scriptWorker; ++i) {
      script.Prepare();
      script.Execute();
    }
    SetEvent(g_workerDone);
  }
}

void RunOnWorker() {
  if (!g_workerThread.joinable()) {
    g_workerWake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    g_workerDone = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    g_workerThread = std::thread(WorkerLoop);
  }
  SetEvent(g_workerWake);
  WaitForSingleObject(g_workerDone, INFINITE);
}

// One shared acquire and release; the semaphore's counts tell whether the
// lock arrived as passed.
void LockPair(ScriptLock& lock) {
  if (game_AsAcquireShared(&lock) != WAIT_OBJECT_0) CountBadArguments();
  if (game_AsReleaseShared(&lock) == 0) CountBadArguments();
}

// Slot 5 of a script object: the script's own work, then the script it runs inside.
int RunScript(ScriptRunner* runner) {
  if (runner->context->running != 1) CountBadArguments();
  DoSyntheticWork(runner->workMicros);
  if (runner->nested != nullptr) {
    game_ScriptPrepare(runner->nested, &runner->nested->name, kPrepareFlags);
    game_ScriptExecute(runner->nested->context);
  }
  return kFinished;
}

}  // namespace

void UpdateScripts() {
  TruthZone zone(zone::kUpdateScripts);
  DoSyntheticWork(CurrentRun().options.workMicros);
  const Options& options = CurrentRun().options;
  if (options.scripts == 0 && options.scriptWorker == 0 && options.scriptLocks == 0) return;
  Scripts& scripts = TheScripts();
  for (int round = 0; round < options.scripts; ++round) {
    for (Script* script : {&scripts.tick, &scripts.longNames, &scripts.nullObjects}) {
      script->Prepare();
      script->Execute();
    }
    // The last Prepare's name went with the execution before.
    scripts.lone.Execute();
    scripts.outer.Prepare();
    scripts.outer.Execute();
  }
  if (options.scriptWorker > 0) RunOnWorker();
  for (int i = 0; i < options.scriptLocks; ++i) LockPair(scripts.lock);
  g_lockPairs += options.scriptLocks;
}

void StopScripts() {
  if (!g_workerThread.joinable()) return;
  g_workerStop.store(true);
  SetEvent(g_workerWake);
  g_workerThread.join();
}

ScriptBenchTimes TimeScriptCalls(std::int64_t calls) {
  constexpr int kRounds = 5;
  const std::int64_t perRound = calls / kRounds;
  if (perRound <= 0) return {};
  static Script bench{"bench", "void OnBench()", "OnBench"};
  static ScriptLock lock{{}, CreateSemaphoreW(nullptr, kMaxReaders, kMaxReaders, nullptr)};
  // A round untimed first: the lock's semaphore calls go through the system,
  // whose first calls of a run cost more.
  for (std::int64_t i = 0; i < perRound; ++i) LockPair(lock);
  ScriptBenchTimes best{1e30, 1e30};
  for (int round = 0; round < kRounds; ++round) {
    std::int64_t start = NowMicros();
    for (std::int64_t i = 0; i < perRound; ++i) {
      bench.Prepare();
      bench.Execute();
    }
    const double execute = static_cast<double>(NowMicros() - start) * 1000.0 / static_cast<double>(perRound);
    start = NowMicros();
    for (std::int64_t i = 0; i < perRound; ++i) LockPair(lock);
    const double lockCall = static_cast<double>(NowMicros() - start) * 1000.0 / static_cast<double>(2 * perRound);
    if (execute < best.executeNanos) best.executeNanos = execute;
    if (lockCall < best.lockNanos) best.lockNanos = lockCall;
  }
  return best;
}

void PrintScriptBench(std::int64_t calls, const ScriptBenchTimes& base, const ScriptBenchTimes& hooked) {
  std::printf(
      "script_bench: calls=%lld execute_base_ns=%.2f execute_hooked_ns=%.2f execute_added_ns=%.2f lock_base_ns=%.2f "
      "lock_hooked_ns=%.2f lock_added_ns=%.2f\n",
      static_cast<long long>(calls), base.executeNanos, hooked.executeNanos, hooked.executeNanos - base.executeNanos,
      base.lockNanos, hooked.lockNanos, hooked.lockNanos - base.lockNanos);
  std::fflush(stdout);
}

void PrintScriptSummary() {
  const Options& options = CurrentRun().options;
  const bool ran = options.scripts > 0 || options.scriptWorker > 0 || options.scriptLocks > 0;
  const auto executions = [ran](Script Scripts::*script) {
    return static_cast<unsigned long long>(ran ? (TheScripts().*script).context.executions : 0);
  };
  unsigned long long prepares = 0;
  if (ran)
    for (Script* script : {&TheScripts().inner, &TheScripts().outer, &TheScripts().tick, &TheScripts().longNames,
                           &TheScripts().nullObjects, &TheScripts().lone, &TheScripts().worker})
      prepares += script->caller.prepares;
  std::printf(
      "standin: script_prepares=%llu script_tick=%llu script_worker=%llu script_long=%llu script_null=%llu "
      "script_lone=%llu script_outer=%llu script_inner=%llu lock_pairs=%llu\n",
      prepares, executions(&Scripts::tick), executions(&Scripts::worker), executions(&Scripts::longNames),
      executions(&Scripts::nullObjects), executions(&Scripts::lone), executions(&Scripts::outer),
      executions(&Scripts::inner), static_cast<unsigned long long>(g_lockPairs));
}

}  // namespace standin

using namespace standin;

// Prepare after its prologue (RVA 0x30DA90), with a context to prepare: the
// name and flags must be the caller's own.
extern "C" int game_ScriptPrepareAt(ScriptCaller* caller, const HostString* name, int flags) {
  if (flags != kPrepareFlags || name != &caller->name) CountBadArguments();
  caller->prepares += 1;
  return 0;
}

// Execute after its script ran (RVA 0x64DA60): the context is no longer running.
extern "C" int game_ScriptExecuteAt(ScriptContext* context, int scriptResult) {
  if (context->running != 1 || context->runner->context != context || scriptResult != kFinished)
    CountBadArguments();
  context->running = 0;
  context->executions += 1;
  return scriptResult;
}

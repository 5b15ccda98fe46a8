// The script probe's hooks on the host: Prepare notes the name it was given,
// Execute counts and times the execution under its key, the shared lock's two
// sides are timed; the window report reads the counters.
#include <windows.h>

#include <cstdint>

#include "core/log.h"
#include "host/code_check.h"
#include "host/guarded_memory.h"
#include "host/hook_installer.h"
#include "host/native_tls_win.h"
#include "probes/script_probe.h"
#include "probes/script_sites.h"
#include "probes/script_report.h"
#include "probes/script_table.h"
#include "profiler/clock.h"
#include "profiler/profiler_api.h"
#include "profiler/reporter.h"
#include "profiler/window_reports.h"
#include "profiler/zone_names.h"
#include "profiler/zone_tls_win.h"

namespace tamrisk {

namespace script_tls_detail {
// In the image's TLS template: every thread gets its own zeroed copy (mingw's
// thread_local would allocate on a thread's first use, inside a hook).
__attribute__((section(".tls$TAMRISK_SCRIPTS"), used)) ScriptThreadState threadStateTemplate;
}  // namespace script_tls_detail

namespace {

using namespace script_probe;

struct ScriptSite {
  const CodeSite& code;
  const wchar_t* label;
  const wchar_t* mismatch;
};

// In the order they are checked, then hooked.
const ScriptSite kSites[] = {
    {kScriptPrepareSite, L"ScriptPrepare", L"script Prepare signature mismatch at RVA 0x30DA90"},
    {kScriptExecuteSite, L"ScriptExecute", L"script Execute signature mismatch at RVA 0x64DA60"},
    {kScriptAcquireSharedSite, L"AsAcquireShared", L"AngelScript read/write lock signature mismatch at RVA 0x759200"},
    {kScriptReleaseSharedSite, L"AsReleaseShared", L"AngelScript read/write lock signature mismatch at RVA 0x759220"},
};

// Prepare's name is its second argument; the others pass through as they came.
using PrepareFunction = uintptr_t (*)(uintptr_t self, uintptr_t name, uintptr_t third, uintptr_t fourth);
using ExecuteFunction = uintptr_t (*)(uintptr_t context);
using LockFunction = uintptr_t (*)(uintptr_t lock);

// Set at installation, before the hooks go live.
PrepareFunction g_prepare = nullptr;
ExecuteFunction g_execute = nullptr;
LockFunction g_acquireShared = nullptr;
LockFunction g_releaseShared = nullptr;
ScriptsReporter* g_reporter = nullptr;

ScriptKeyTable g_keys;
ScriptLockCounters g_locks;

ScriptThreadState& ThisThreadState() { return ThisThreadCopyOf(script_tls_detail::threadStateTemplate); }

constexpr auto kGuardedRead = [](const void* host, void* to, size_t bytes) { return GuardedRead(host, to, bytes); };

uintptr_t PrepareDetour(uintptr_t self, uintptr_t name, uintptr_t third, uintptr_t fourth) {
  ScriptThreadState& state = ThisThreadState();
  ReadHostName(kGuardedRead, name, state.pendingName, sizeof state.pendingName);
  return g_prepare(self, name, third, fourth);
}

uintptr_t ExecuteDetour(uintptr_t context) {
  ScriptThreadState& state = ThisThreadState();
  char nameA[kNameBytes], nameB[kNameBytes], key[kKeyBytes];
  ReadContextNames(kGuardedRead, context, nameA, nameB);
  // The main thread's phase for every thread; without a main thread, none is main.
  const uint32_t mainThread = MainThreadId();
  const size_t length =
      TakeScriptKey(state, key, PhaseName(GetPhase()), mainThread != 0 && ThisThreadId() == mainThread, nameA, nameB);
  const uint32_t index = g_keys.Find(key, length);
  if (!EnterScript(state, index, ReadTsc())) return g_execute(context);
  const uintptr_t result = g_execute(context);
  LeaveScript(state, g_keys, ReadTsc());
  return result;
}

uintptr_t AcquireSharedDetour(uintptr_t lock) {
  const uint64_t start = ReadTsc();
  const uintptr_t result = g_acquireShared(lock);
  g_locks.acquires.Add(ReadTsc() - start);
  return result;
}

uintptr_t ReleaseSharedDetour(uintptr_t lock) {
  const uint64_t start = ReadTsc();
  const uintptr_t result = g_releaseShared(lock);
  g_locks.releases.Add(ReadTsc() - start);
  return result;
}

void* const kDetours[] = {reinterpret_cast<void*>(PrepareDetour), reinterpret_cast<void*>(ExecuteDetour),
                          reinterpret_cast<void*>(AcquireSharedDetour), reinterpret_cast<void*>(ReleaseSharedDetour)};
void** const kTrampolines[] = {reinterpret_cast<void**>(&g_prepare), reinterpret_cast<void**>(&g_execute),
                               reinterpret_cast<void**>(&g_acquireShared),
                               reinterpret_cast<void**>(&g_releaseShared)};

}  // namespace

bool InstallScriptProbe(uintptr_t hostBase, std::wstring& reason) {
  for (const ScriptSite& site : kSites) {
    if (!MatchCode(reinterpret_cast<const void*>(hostBase + site.code.rva), site.code.pattern)) {
      reason = site.mismatch;
      return false;
    }
  }
  for (size_t i = 0; i < std::size(kSites); ++i) {
    if (!CreateHook(reinterpret_cast<void*>(hostBase + kSites[i].code.rva), kDetours[i], kTrampolines[i], kSites[i].label,
                    reason))
      return false;
  }
  g_reporter = new ScriptsReporter;
  SetWindowReport(WindowReportSlot::kScriptProbe, WriteScriptsWindow);
  return true;
}

void WriteScriptsWindow(const WindowReportArgs& args) {
  if (g_reporter == nullptr) return;
  const ScriptsWindow window =
      g_reporter->Window(SnapshotScripts(g_keys, g_locks), {CurrentReportWindow(), args.elapsedSeconds, args.stepName,
                                                            args.windowSeconds, args.ticks, TscHz()});
  if (!window.rows.empty()) AppendReporterFile(ReportFileId::kScripts, window.rows);
  LogNarrow(kInfo, window.topLine);
  LogNarrow(kInfo, window.lockLine);
}

}  // namespace tamrisk

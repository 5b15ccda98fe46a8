/*
 * Runs ReporterCore on its own thread and lets other code reach it through one global pointer.
 * StartReporter builds the context, publishes it and starts the thread, which closes a window
 * whenever the interval runs out or the wake event is set. FlushReport requests a last window
 * through finalWindow and wake, then waits on done.
 */
#include <windows.h>

#include <atomic>
#include <memory>

#include "core/append_target_win.h"
#include "core/log.h"
#include "host/guarded_memory.h"
#include "profiler/clock.h"
#include "profiler/frame_report.h"
#include "profiler/profiler_api.h"
#include "profiler/report_file_set.h"
#include "profiler/report_files.h"
#include "profiler/reporter.h"
#include "profiler/reporter_core.h"
#include "profiler/zone_report.h"

namespace tamrisk {
namespace {

constexpr uint64_t kUpdateLogFlagRva = 0x95B5F0;

struct ReporterContext {
  ReporterContext(const Settings& s, const std::wstring& basePath, const InstallResults& r)
      : settings(s),
        results(r),
        writer(basePath, r, OpenReportTarget, SystemErrorText, LogNarrow),
        core(s, r, TheZoneProfiler(), writer, Host(r)) {}

  static ReporterHost Host(const InstallResults& results) {
    // Without a host base the address stays 0, which both lambdas test: reads then give -1 and
    // writes do nothing.
    const uintptr_t flagAddress = results.hostBase ? results.hostBase + kUpdateLogFlagRva : 0;
    ReporterHost host;
    host.readUpdateLogFlag = [flagAddress]() -> int {
      uint8_t value = 0;
      if (flagAddress == 0 || !GuardedRead(reinterpret_cast<const void*>(flagAddress), &value, 1)) return -1;
      return value;
    };
    host.writeUpdateLogFlag = [flagAddress](uint8_t value) {
      if (flagAddress != 0) GuardedWrite(reinterpret_cast<void*>(flagAddress), &value, 1);
    };
    host.isModuleLoaded = [](const wchar_t* name) { return GetModuleHandleW(name) != nullptr; };
    return host;
  }

  Settings settings;
  InstallResults results;
  ReportFileSet writer;
  // Must stay declared after writer, because members are built in declaration order and core keeps
  // a reference to it.
  ReporterCore core;
  HANDLE wake = nullptr;
  HANDLE done = nullptr;
  std::atomic<bool> finalWindow{false};
};

// Created once and never freed: the thread may run until the process ends.
std::atomic<ReporterContext*> g_reporter{nullptr};
// Tells FlushReport whether a thread is there to answer. g_reporter cannot, since it stays set
// after the thread has ended.
std::atomic<bool> g_reporterRunning{false};

DWORD WINAPI ReporterThread(void* parameter) {
  auto& context = *static_cast<ReporterContext*>(parameter);
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
  context.core.Begin(ReadTsc());
  const int32_t seconds = context.settings.reportIntervalSeconds;
  // Zero or negative settings become one second, as a wait of 0 ms would close windows without
  // pause.
  const DWORD interval = seconds > 0 ? static_cast<DWORD>(seconds) * 1000u : 1000u;
  for (;;) {
    // The result is not needed: a timeout and a wake both close a window, and finalWindow alone
    // marks the last one.
    WaitForSingleObject(context.wake, interval);
    const bool final = context.finalWindow.exchange(false);
    context.core.CloseWindow(ReadTsc());
    if (final) {
      // Cleared before done is signalled, so a flush released by that event can be followed by
      // another that returns at once.
      g_reporterRunning.store(false);
      SetEvent(context.done);
      return 0;
    }
  }
}

}  // namespace

bool StartReporter(const Settings& settings, const std::wstring& basePath, const InstallResults& results,
                   std::wstring& reason) {
  if (g_reporter.load() != nullptr) return true;
  auto* context = new ReporterContext(settings, basePath, results);
  // Both events reset themselves after releasing one wait, so a single wake does not close window
  // after window.
  context->wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  context->done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (context->wake == nullptr || context->done == nullptr) {
    reason = L"CreateEvent failed for the reporter";
    return false;
  }
  // Published before the thread starts, because reports running on it reach the context through
  // g_reporter.
  g_reporter.store(context);
  g_reporterRunning.store(true);
  const HANDLE thread = CreateThread(nullptr, 0, &ReporterThread, context, 0, nullptr);
  if (thread == nullptr) {
    g_reporterRunning.store(false);
    reason = L"CreateThread failed for the reporter";
    return false;
  }
  CloseHandle(thread);
  return true;
}

void FlushReport(uint32_t timeoutMs) {
  ReporterContext* context = g_reporter.load();
  if (context == nullptr || !g_reporterRunning.load()) return;
  // Set before the event. The other way round, the thread could wake, close an ordinary window and
  // sleep a whole interval before the final one.
  context->finalWindow.store(true);
  SetEvent(context->wake);
  WaitForSingleObject(context->done, timeoutMs);
}

uint64_t CurrentReportWindow() {
  ReporterContext* context = g_reporter.load();
  return context ? context->core.Window() : 0;
}

std::string ZonePath(uint32_t slot) {
  ReporterContext* context = g_reporter.load();
  return context ? context->core.Zones().Catalogue().ZonePath(slot) : std::string("?");
}

const NodeCatalogue* ReporterCatalogue() {
  ReporterContext* context = g_reporter.load();
  return context ? &context->core.Zones().Catalogue() : nullptr;
}

void AppendReporterFile(ReportFileId file, std::string_view text) {
  if (ReporterContext* context = g_reporter.load()) context->writer.Append(file, text);
}

}  // namespace tamrisk

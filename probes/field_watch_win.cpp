/*
 * Builds the field watch from its configuration and shares it with the game's hooks through one
 * atomic pointer. Installation fills the setup, lets FieldWatchState accept or refuse it, opens
 * the CSV and only then publishes the pointer and the window report. Each hook loads that pointer,
 * does nothing while it is null, and otherwise passes the call on, the frame hooks adding guarded
 * host memory. The window report turns the running totals into a rewritten CSV and log lines.
 */
#include <windows.h>

#include <atomic>
#include <memory>
#include <new>
#include <string>

#include "core/log.h"
#include "core/wide_text.h"
#include "host/engine_state.h"
#include "host/main_thread.h"
#include "host/rtti_catalogue.h"
#include "probes/field_host_memory_win.h"
#include "probes/field_watch.h"
#include "probes/field_watch_report.h"
#include "probes/field_watch_state.h"
#include "profiler/profiler_api.h"
#include "profiler/report_files.h"
#include "profiler/reporter.h"

namespace tamrisk {
namespace {

// Published once installation has succeeded, before the census patches a
// slot; null while the field watch is not active.
std::atomic<FieldWatchState*> g_watch{nullptr};
// Set during installation before g_watch is published, so a hook that sees the watch also sees
// this id.
uint32_t g_mainThread = 0;
std::wstring g_csvPath;
ReportHandle g_csv = nullptr;
LagTotals g_reportedLag;

// The acquire pairs with the release store in Install: whoever gets a non-null pointer also sees
// the finished state and the globals written before it.
FieldWatchState* Watch() { return g_watch.load(std::memory_order_acquire); }

// The whole paths file; false when it cannot be opened or read.
bool ReadWholeFile(const std::wstring& path, std::string& text) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  // The limit is 64 MiB, 67,108,864 bytes, so the size fits the DWORD of a single ReadFile call;
  // one byte more is refused.
  bool read = GetFileSizeEx(file, &size) && size.QuadPart >= 0 && size.QuadPart <= (64 << 20);
  if (read) {
    text.resize(static_cast<size_t>(size.QuadPart));
    DWORD got = 0;
    // An empty file counts as read without a ReadFile call, while a read that returns fewer bytes
    // than the size counts as failed.
    read = text.empty() || (ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &got, nullptr) &&
                            got == text.size());
  }
  CloseHandle(file);
  return read;
}

bool Install(const HostImage& image, const FieldWatchConfig& config, std::wstring& reason) {
  FieldWatchSetup setup;
  setup.classes = config.classes;
  setup.objectsPerClass = config.objectsPerClass;
  setup.lag = config.lag;
  setup.lagStageSetup = config.lagStageSetup;
  setup.sceneSlot = image.base + engine_rva::kSceneSlot;
  g_mainThread = FindMainThread();

  // The refusals keep their order: no classes before anything is read.
  const VtableCatalogue catalogue = setup.classes.empty() ? VtableCatalogue() : BuildVtableCatalogue(image);
  std::string paths;
  // A failed read is not refused here: the state gets a null text and reports it in its own place
  // among the reasons.
  const bool pathsRead = !setup.classes.empty() && ReadWholeFile(config.pathsFile, paths);

  // The nothrow form gives a failed allocation its own reason instead of the general out-of-memory
  // one.
  std::unique_ptr<FieldWatchState> watch(new (std::nothrow) FieldWatchState);
  if (!watch) {
    reason = L"[FieldWatch] cannot allocate its state";
    return false;
  }
  if (!watch->Install(setup, catalogue, pathsRead ? &paths : nullptr, config.pathsFile,
                      VirtualTableAllocator(), reason))
    return false;

  g_csvPath = config.basePath + L".fieldwatch.csv";
  g_csv = CreateRewrittenReportFile(g_csvPath);
  // Ownership passes to the global here and nothing in this code deletes the watch, so the hooks
  // can use the pointer at any later time.
  g_watch.store(watch.release(), std::memory_order_release);
  SetWindowReport(WindowReportSlot::kFieldWatch, WriteFieldWatchWindow);
  return true;
}

}  // namespace

bool InstallFieldWatch(const HostImage& image, const FieldWatchConfig& config, std::wstring& reason) {
  // The large tables are refused without exceptions; this catches the small
  // ones (names, paths) so that nothing reaches the start-up sequence.
  try {
    return Install(image, config, reason);
  } catch (const std::bad_alloc&) {
    reason = L"[FieldWatch] out of memory while installing";
    return false;
  } catch (...) {
    reason = L"[FieldWatch] installation failed";
    return false;
  }
}

std::wstring FieldWatchInstalledLine() {
  const FieldWatchState* watch = Watch();
  return watch != nullptr ? Utf8ToWide(FieldWatchInstalledText(watch->Totals())) : std::wstring();
}

// Names come out in class order, so the name at index k belongs to the classPosition k that
// OnWatchedCall takes.
std::vector<std::string> FieldWatchClasses() {
  std::vector<std::string> classes;
  if (const FieldWatchState* watch = Watch())
    for (size_t k = 0; k < watch->ClassCount(); ++k) classes.push_back(watch->Class(k).name);
  return classes;
}

void OnWatchedCall(uint32_t classPosition, uint64_t object, uint32_t phaseWord) {
  if (FieldWatchState* watch = Watch()) watch->OnWatchedCall(classPosition, object, phaseWord);
}

void OnTickEnd() {
  if (FieldWatchState* watch = Watch()) watch->TickEnd(GuardedHostMemory());
}

void OnRenderBegin() {
  if (FieldWatchState* watch = Watch()) watch->RenderBegin(GetSessionTick(), GuardedHostMemory());
}

void OnRenderEnd() {
  if (FieldWatchState* watch = Watch()) watch->RenderEnd(GuardedHostMemory());
}

void OnSetupEnd() {
  if (FieldWatchState* watch = Watch()) watch->SetupEnd(GetCurrentThreadId() == g_mainThread, GuardedHostMemory());
}

void WriteFieldWatchWindow(const WindowReportArgs&) {
  const FieldWatchState* watch = Watch();
  if (watch == nullptr) return;
  try {
    // The totals are taken once, so the CSV and the log lines of a window describe the same
    // numbers.
    const FieldWatchTotals totals = watch->Totals();
    RewriteReport(g_csv, g_csvPath, FieldWatchCsv(totals));
    LogNarrow(kInfo, FieldWatchObjectsLine(totals));
    const std::string lag = FieldWatchLagLine(totals.lag, g_reportedLag);
    if (!lag.empty()) LogNarrow(kInfo, lag);
  } catch (const std::bad_alloc&) {
    // A window without its field-watch report; the next one tries again.
  }
}

}  // namespace tamrisk

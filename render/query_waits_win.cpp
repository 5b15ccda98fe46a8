#include <windows.h>

#include "core/log.h"
#include "host/code_check.h"
#include "host/hook_installer.h"
#include "host/native_tls_win.h"
#include "profiler/clock.h"
#include "profiler/window_reports.h"
#include "render/query_waits.h"
#include "render/render_job_queue_win.h"

namespace tamrisk {
namespace query_waits_detail {
// In the image's TLS template: each polling thread's pending query, zeroed.
__attribute__((section(".tls$TAMRISK"), used)) PendingQuery pendingTemplate;
}  // namespace query_waits_detail

namespace {

// FetchResults' further arguments, if any, pass through untouched.
using FetchResultsCall = bool (*)(void* query, void* a2, void* a3, void* a4);

FetchResultsCall g_gameFetch = nullptr;
QueryWaitCounters g_counters;
QueryWaitTotals g_reported;  // the reporter's

bool FetchResultsDetour(void* query, void* a2, void* a3, void* a4) {
  const bool ready = g_gameFetch(query, a2, a3, a4);
  CountFetch(g_counters, ThisThreadCopyOf(query_waits_detail::pendingTemplate), query, ready, ReadTsc);
  return ready;
}

void QueryWaitsWindow(const WindowReportArgs& args) {
  const QueryWaitTotals now = ReadTotals(g_counters);
  const QueryWaitTotals window{now.fetches - g_reported.fetches, now.notReady - g_reported.notReady,
                               now.waited - g_reported.waited, now.waitTicks - g_reported.waitTicks, 0};
  g_reported = now;
  LogNarrow(kInfo, QueryWaitsLine(window, now.longestTicks, args.frames, TscHz() / 1000.0));
}

}  // namespace

bool InstallQueryWaits(const HostImage& image, std::wstring& reason) {
  void* site = reinterpret_cast<void*>(image.base + kFetchResultsSite.rva);
  if (CheckPatched(site, kFetchResultsSite.pattern, kFetchResultsSite.resumeOffset) == kCodeMismatch) {
    reason = L"cOcclusionQueryOGL::FetchResults does not match this build's code at RVA 0x623740";
    return false;
  }
  if (!CreateHook(site, reinterpret_cast<void*>(FetchResultsDetour), reinterpret_cast<void**>(&g_gameFetch),
                  L"occlusion query FetchResults", reason))
    return false;
  SetWindowReport(WindowReportSlot::kQueryWaits, QueryWaitsWindow);
  LogLine(kInfo, L"Query waits: occlusion query polls are timed (CHC culling)");
  return true;
}

}  // namespace tamrisk

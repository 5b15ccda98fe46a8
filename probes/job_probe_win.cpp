#include <windows.h>

#include <atomic>
#include <cstdint>

#include "core/log.h"
#include "host/code_check.h"
#include "host/hook_installer.h"
#include "probes/job_counts.h"
#include "probes/job_probe.h"
#include "profiler/clock.h"
#include "profiler/profiler_api.h"
#include "profiler/reporter.h"
#include "profiler/window_reports.h"

namespace tamrisk {
namespace {

using namespace job_list;

using JobListCall = void (*)(void* list);
using LockSlot = void (*)(void* lock);

// Set at installation, before the hooks go live; only read afterwards.
uintptr_t g_base = 0;
// Filled in by CreateHook. Calling the game's address instead would enter the detour again.
JobListCall g_gameKick = nullptr;
JobListCall g_gameWait = nullptr;
// One instance lives across all windows, because it holds the totals that the next window is
// compared with.
JobsReporter* g_reporter = nullptr;

// Written by one thread, read by all: plain 32-bit values.
std::atomic<int32_t> g_inlineLimit{0};
std::atomic<int32_t> g_workers{-1};

// Added to by every thread that kicks or waits: one cache-line pair per site.
struct alignas(64) SiteCounters {
  std::atomic<uint64_t> kicks{0};
  std::atomic<uint64_t> jobs{0};
  std::atomic<uint64_t> inlined{0};
  // Covers the whole detour, the classification and the inlining decision included.
  std::atomic<uint64_t> kickTicks{0};
  std::atomic<uint64_t> waits{0};
  // For an inlined list this includes the jobs themselves.
  std::atomic<uint64_t> waitTicks{0};
  std::atomic<uint64_t> buckets[kJobBuckets] = {};
};
// Six counters and eight buckets take 112 bytes, which the alignment rounds up to 128.
SiteCounters g_sites[kJobSites];

// T has to match the width noted beside the offset in job_list; nothing here checks it.
template <typename T>
T Field(const void* list, uint32_t offset) {
  return *reinterpret_cast<const T*>(static_cast<const uint8_t*>(list) + offset);
}

void Add(std::atomic<uint64_t>& counter, uint64_t value) { counter.fetch_add(value, std::memory_order_relaxed); }

// The list's end published between the lock object's slots 1 and 2, as Kick
// would publish it, but without waking a worker: the caller's Wait runs the jobs.
void PublishOnCaller(void* list) {
  void* lock = Field<void*>(list, kLock);
  const auto* slots = *static_cast<LockSlot* const*>(lock);
  // The end is read and published under the lock, since workers take jobs up to the published end.
  slots[1](lock);
  *reinterpret_cast<volatile int64_t*>(static_cast<uint8_t*>(list) + kPublishedEnd) = Field<int64_t>(list, kEnd);
  slots[2](lock);
}

// The hook jumps here in place of the game's code, so our return address is
// the game caller's.
__attribute__((noinline)) void KickDetour(void* list) {
  const uint64_t start = ReadTsc();
  // The return address has to be read in the detour itself; in a helper it could be the detour's
  // own.
  const int site = ClassifyJobSite(reinterpret_cast<uintptr_t>(__builtin_return_address(0)) - g_base);
  // For example, begin 6 and end 2 in a ring of 8 are -4 apart, which becomes 4 jobs.
  const int64_t jobs = CountJobs(Field<int64_t>(list, kBegin), Field<int64_t>(list, kEnd), Field<int64_t>(list, kCapacity));
  const int64_t workers = Field<int64_t>(list, kWorkers);
  g_workers.store(static_cast<int32_t>(workers), std::memory_order_relaxed);
  SiteCounters& counters = g_sites[site];
  Add(counters.kicks, 1);
  // CountJobs gives no negative count, so the cast cannot wrap.
  Add(counters.jobs, static_cast<uint64_t>(jobs));
  Add(counters.buckets[JobBucket(jobs)], 1);

  const int32_t limit = g_inlineLimit.load(std::memory_order_relaxed);
  bool inlined = false;
  // With the limit off, a kick skips the flags and the thread ids.
  if (limit > 0) {
    KickFacts facts;
    facts.inlineLimit = limit;
    facts.site = site;
    facts.firstFlag = Field<uint8_t>(list, kFirstFlag);
    facts.secondFlag = Field<uint8_t>(list, kSecondFlag);
    facts.workers = workers;
    facts.jobs = jobs;
    facts.mainThread = MainThreadId();
    facts.thread = GetCurrentThreadId();
    // With a limit of 4, a list of 4 jobs can be inlined and one of 5 goes to the workers.
    inlined = ShouldInline(facts);
  }
  if (inlined) {
    PublishOnCaller(list);
    Add(counters.inlined, 1);
  } else {
    g_gameKick(list);
  }
  Add(counters.kickTicks, ReadTsc() - start);
}

__attribute__((noinline)) void WaitDetour(void* list) {
  const uint64_t start = ReadTsc();
  const int site = ClassifyJobSite(reinterpret_cast<uintptr_t>(__builtin_return_address(0)) - g_base);
  g_gameWait(list);
  // Recorded after the wait returns, so a wait that spans two windows counts wholly in the later
  // one.
  SiteCounters& counters = g_sites[site];
  Add(counters.waits, 1);
  Add(counters.waitTicks, ReadTsc() - start);
}

// Counters are loaded one by one while detours keep adding, so a kick may show in one field and
// reach another only in the next window.
JobTotals ReadTotals() {
  JobTotals totals;
  for (int site = 0; site < kJobSites; ++site) {
    const SiteCounters& c = g_sites[site];
    JobSiteTotals& t = totals[site];
    t.kicks = c.kicks.load(std::memory_order_relaxed);
    t.jobs = c.jobs.load(std::memory_order_relaxed);
    t.inlined = c.inlined.load(std::memory_order_relaxed);
    t.kickTicks = c.kickTicks.load(std::memory_order_relaxed);
    t.waits = c.waits.load(std::memory_order_relaxed);
    t.waitTicks = c.waitTicks.load(std::memory_order_relaxed);
    for (int bucket = 0; bucket < kJobBuckets; ++bucket)
      t.buckets[bucket] = c.buckets[bucket].load(std::memory_order_relaxed);
  }
  return totals;
}

bool CheckCode(uintptr_t base, const CodeSite& site) {
  return MatchCode(reinterpret_cast<const void*>(base + site.rva), site.pattern);
}

}  // namespace

bool InstallJobProbe(uintptr_t hostBase, std::wstring& reason) {
  g_base = hostBase;
  if (!CheckCode(hostBase, kJobKickSite)) {
    reason = L"job Kick signature mismatch at RVA 0x4AD2A0";
    return false;
  }
  if (!CheckCode(hostBase, kJobWaitSite)) {
    reason = L"job Wait signature mismatch at RVA 0x4AD4E0";
    return false;
  }
  if (!CreateHook(reinterpret_cast<void*>(hostBase + kKickRva), reinterpret_cast<void*>(KickDetour),
                  reinterpret_cast<void**>(&g_gameKick), L"JobKick", reason) ||
      !CreateHook(reinterpret_cast<void*>(hostBase + kWaitRva), reinterpret_cast<void*>(WaitDetour),
                  reinterpret_cast<void**>(&g_gameWait), L"JobWait", reason))
    return false;
  g_reporter = new JobsReporter;
  SetWindowReport(WindowReportSlot::kJobQueueProbe, WriteJobsWindow);
  return true;
}

// Applies from the next kick that loads it; a kick already past its load keeps the old limit.
void SetInlineLimit(int32_t limit) { g_inlineLimit.store(limit, std::memory_order_relaxed); }

void WriteJobsWindow(const WindowReportArgs& args) {
  if (g_reporter == nullptr) return;
  JobWindowArgs window;
  window.window = CurrentReportWindow();
  window.elapsedSeconds = args.elapsedSeconds;
  window.windowSeconds = args.windowSeconds;
  window.ticks = args.ticks;
  window.step = args.stepName;
  window.workers = g_workers.load(std::memory_order_relaxed);
  const JobsWindowText text = g_reporter->Window(ReadTotals(), window);
  AppendReporterFile(ReportFileId::kJobs, text.csv);
  LogNarrow(kInfo, text.line);
}

}  // namespace tamrisk

#pragma once
// The job queue probe's decisions and its report, apart from the hooks: which
// call site a return address belongs to, how many jobs a list holds, the
// histogram's buckets, when a kick is inlined, and a window's ".jobs.csv" rows
// and log line. job_probe_win.cpp reaches the game.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/job_queue_sites.h"

namespace tamrisk {

namespace job_list {
// The supported build's Kick and Wait, each taking one job list.
constexpr uint32_t kKickRva = job_queue_rva::kKick;
constexpr uint32_t kWaitRva = job_queue_rva::kWait;

// Job list fields (byte offsets).
constexpr uint32_t kBegin = 0x08;         // i64
constexpr uint32_t kPublishedEnd = 0x10;  // i64: what the workers may take up to
constexpr uint32_t kEnd = 0x18;           // i64
constexpr uint32_t kCapacity = 0x20;      // i64: the ring's
constexpr uint32_t kFirstFlag = 0x38;     // u8
constexpr uint32_t kSecondFlag = 0x39;    // u8
constexpr uint32_t kWorkers = 0x40;       // i64
constexpr uint32_t kLock = 0x58;          // object whose vtable slots 1 and 2 lock and unlock the list
}  // namespace job_list

constexpr int kJobSites = 6;     // five known callers and "Other"
constexpr int kOtherJobSite = 5;
constexpr int kJobBuckets = 8;   // jobs per kick: 0, 1, 2, 3-4, 5-8, 9-16, 17-32, 33+

// A known caller: return addresses from begin (inclusive) to end (exclusive), as RVAs.
struct JobSiteRange {
  const char* name;
  uint64_t begin;
  uint64_t end;
};
extern const std::array<JobSiteRange, kJobSites - 1> kJobSiteRanges;

// "PhysicsCharacters" ... "PlayerCollision", "Other".
const char* JobSiteName(int site);

// The first range holding the return address's RVA, else kOtherJobSite. An
// address below the image wraps to a huge RVA and is "Other" too.
inline int ClassifyJobSite(uint64_t returnRva) {
  for (int site = 0; site < kJobSites - 1; ++site)
    if (returnRva - kJobSiteRanges[site].begin < kJobSiteRanges[site].end - kJobSiteRanges[site].begin) return site;
  return kOtherJobSite;
}

// The jobs between begin and end in a ring of `capacity` (1 when not above 0),
// counted forward from begin: 0 to capacity - 1.
inline int64_t CountJobs(int64_t begin, int64_t end, int64_t capacity) {
  const int64_t ring = capacity > 0 ? capacity : 1;
  // Through unsigned: indices far apart must not overflow the subtraction.
  const auto distance = static_cast<int64_t>(static_cast<uint64_t>(end) - static_cast<uint64_t>(begin));
  const int64_t rest = distance % ring;
  return rest < 0 ? rest + ring : rest;
}

// The histogram bucket of a kick's job count (a count of 0 or less is bucket 0).
inline int JobBucket(int64_t jobs) {
  if (jobs <= 2) return jobs > 0 ? static_cast<int>(jobs) : 0;
  if (jobs <= 4) return 3;
  if (jobs <= 8) return 4;
  if (jobs <= 16) return 5;
  if (jobs <= 32) return 6;
  return 7;
}

// What decides whether a kick runs on its caller instead of the workers.
struct KickFacts {
  int32_t inlineLimit = 0;  // 0: off
  int site = kOtherJobSite;
  uint8_t firstFlag = 0;
  uint8_t secondFlag = 0;
  int64_t workers = 0;
  int64_t jobs = 0;
  uint32_t thread = 0;      // the calling thread's id
  uint32_t mainThread = 0;  // the zone profiler's main thread; 0: none recorded yet
};

// Only small lists from a known site, with both flags and some workers, on the main thread.
inline bool ShouldInline(const KickFacts& k) {
  return k.inlineLimit > 0 && k.site != kOtherJobSite && k.firstFlag != 0 && k.secondFlag != 0 && k.workers > 0 &&
         k.jobs <= k.inlineLimit && k.mainThread != 0 && k.thread == k.mainThread;
}

// One site's counters since the start (times in time-stamp-counter ticks).
struct JobSiteTotals {
  uint64_t kicks = 0;
  uint64_t jobs = 0;
  uint64_t inlined = 0;
  uint64_t kickTicks = 0;
  uint64_t waits = 0;
  uint64_t waitTicks = 0;
  std::array<uint64_t, kJobBuckets> buckets{};
};
using JobTotals = std::array<JobSiteTotals, kJobSites>;

struct JobWindowArgs {
  uint64_t window = 0;
  double elapsedSeconds = 0;
  double windowSeconds = 0;
  uint64_t ticks = 0;                // GameLoop zones in the window; 0: unknown
  std::string_view step = "base";    // the experiment step
  int32_t workers = -1;              // as the last kick found it; -1 before any
};

struct JobsWindowText {
  std::string csv;   // six rows, one per site
  std::string line;  // the INFO line
};

// The window's figures from the differences to the previous window's totals.
class JobsReporter {
 public:
  JobsWindowText Window(const JobTotals& now, const JobWindowArgs& args);

 private:
  JobTotals previous_{};
};

}  // namespace tamrisk

/*
 * Names the job sites and turns their growing counters into one window's CSV rows and log line.
 * Window subtracts the totals kept from the last call, writes a row for every site, even an idle
 * one, and adds only the active sites to the log line. It then keeps the new totals for the next
 * window.
 */
#include "probes/job_counts.h"

#include "profiler/clock.h"
#include "profiler/text_append.h"

namespace tamrisk {

// The position in the table is the site number; the last site, kJobSites - 1, has no entry and is
// called "Other".
const std::array<JobSiteRange, kJobSites - 1> kJobSiteRanges = {{
    {"PhysicsCharacters", 0x385270, 0x38549E},
    {"Animation", 0x373AE0, 0x373F56},
    {"ParticlesJobs", 0x374120, 0x3745F3},
    {"MapCollision", 0x227220, 0x2277E6},
    {"PlayerCollision", 0x261F20, 0x262967},
}};

const char* JobSiteName(int site) {
  return site >= 0 && site < kJobSites - 1 ? kJobSiteRanges[site].name : "Other";
}

JobsWindowText JobsReporter::Window(const JobTotals& now, const JobWindowArgs& args) {
  // Without a tick count the window is taken to run at 60 ticks per second, so 10 s stand for 600
  // ticks.
  const double per = args.ticks > 0 ? static_cast<double>(args.ticks) : args.windowSeconds * 60;
  // A window of no length has nothing to spread its counts over.
  const double perOrOne = per > 0 ? per : 1;
  JobsWindowText text;
  AppendFormat(text.line, "  jobs per tick (workers %d):", args.workers);
  for (int site = 0; site < kJobSites; ++site) {
    const JobSiteTotals& a = now[site];
    const JobSiteTotals& b = previous_[site];
    const uint64_t kicks = a.kicks - b.kicks, jobs = a.jobs - b.jobs, inlined = a.inlined - b.inlined;
    const uint64_t kickTicks = a.kickTicks - b.kickTicks, waits = a.waits - b.waits;
    const uint64_t waitTicks = a.waitTicks - b.waitTicks;
    const char* name = JobSiteName(site);
    AppendFormat(text.csv, "%llu,%.3f,%.*s,%s,%llu,%llu,%llu,%.1f,%llu,%.1f",
                 static_cast<unsigned long long>(args.window), args.elapsedSeconds, static_cast<int>(args.step.size()),
                 args.step.data(), name, static_cast<unsigned long long>(kicks), static_cast<unsigned long long>(jobs),
                 static_cast<unsigned long long>(inlined), TicksToMicros(kickTicks),
                 static_cast<unsigned long long>(waits), TicksToMicros(waitTicks));
    // The buckets follow the ten fixed columns in index order, also as differences for this
    // window.
    for (int bucket = 0; bucket < kJobBuckets; ++bucket)
      AppendFormat(text.csv, ",%llu", static_cast<unsigned long long>(a.buckets[bucket] - b.buckets[bucket]));
    text.csv += '\n';

    if (kicks == 0 && waits == 0) continue;
    // A site that only waited in this window still shows its wait time.
    const double k = static_cast<double>(kicks);
    // Waits can occur without kicks, so both ratios need their own guard against dividing by zero.
    const double jobsPerKick = kicks > 0 ? static_cast<double>(jobs) / k : 0;
    const double inlinedPercent = kicks > 0 ? static_cast<double>(inlined) * 100 / k : 0;
    const double kickMs = TicksToMillis(kickTicks) / perOrOne;
    const double waitMs = TicksToMillis(waitTicks) / perOrOne;
    // Over 600 ticks, 1200 kicks with 4800 jobs and 300 inlined read as "2.0x4.0 jobs (inl 25%)":
    // kicks per tick, then jobs per kick.
    AppendFormat(text.line, " %s %.1fx%.1f jobs (inl %.0f%%) kick %.3f wait %.3f ms |", name, k / perOrOne,
                 jobsPerKick, inlinedPercent, kickMs, waitMs);
  }
  // Must come after the loop, which still needs the old totals for its differences.
  previous_ = now;
  return text;
}

}  // namespace tamrisk

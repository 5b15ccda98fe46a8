// The job queue probe's portable part: call sites by return address, jobs in
// a list's ring, the histogram's buckets, the inline rule, and a window's rows
// and log line.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "probes/job_counts.h"
#include "profiler/clock.h"

namespace tamrisk {
namespace {

// Covers the steps from a kick of a job list to the report: the return address picks a site, the
// ring's indices give the number of jobs, that number picks a bucket, and ShouldInline decides
// whether the caller runs the list itself. These are plain functions checked with tables of edge
// values. The window tests then fill per-site running totals by hand and pass them to one
// reporter, which writes the differences since its previous call as six CSV rows and one log line.
TEST(JobSites, ReturnAddressesFallInHalfOpenRanges) {
  struct Case {
    uint64_t rva;
    const char* site;
  };
  // Each pair of neighbouring addresses pins an edge: 0x38549D is the last one inside
  // PhysicsCharacters and 0x38549E is already outside. Addresses in the gaps between ranges go to
  // Other.
  const Case cases[] = {
      {0x385270, "PhysicsCharacters"}, {0x38549D, "PhysicsCharacters"}, {0x38549E, "Other"},
      {0x38526F, "Other"},             {0x373AE0, "Animation"},         {0x373F55, "Animation"},
      {0x373F56, "Other"},             {0x374120, "ParticlesJobs"},     {0x3745F2, "ParticlesJobs"},
      {0x3745F3, "Other"},             {0x227220, "MapCollision"},      {0x2277E5, "MapCollision"},
      {0x2277E6, "Other"},             {0x22721F, "Other"},             {0x261F20, "PlayerCollision"},
      {0x262966, "PlayerCollision"},   {0x262967, "Other"},             {0, "Other"},
      // A caller below the image: its address less the base wraps around.
      {0ull - 0x1000, "Other"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rva);
    EXPECT_STREQ(JobSiteName(ClassifyJobSite(c.rva)), c.site);
  }
}

TEST(JobSites, NamesInReportOrder) {
  const char* const names[] = {"PhysicsCharacters", "Animation", "ParticlesJobs", "MapCollision", "PlayerCollision",
                               "Other"};
  for (int site = 0; site < kJobSites; ++site) EXPECT_STREQ(JobSiteName(site), names[site]);
  EXPECT_EQ(kOtherJobSite, kJobSites - 1);
}

TEST(JobCount, PendingJobsOfARing) {
  struct Case {
    const char* what;
    int64_t begin, end, capacity, jobs;
  };
  // The count is end less begin, modulo the capacity and never negative: 3 - 13 = -10 gives 6 in a
  // ring of 16. A capacity of 0 or less acts as 1, which also avoids a division by zero. The
  // difference wraps in 64 bits, so INT64_MAX less INT64_MIN becomes -1 and gives 6 modulo 7.
  const Case cases[] = {
      {"capacity 0 counts modulo 1", 3, 7, 0, 0},
      {"a negative capacity too", 3, 7, -16, 0},
      {"capacity 1", 0, 5, 1, 0},
      {"plain", 0, 4, 16, 4},
      {"empty", 9, 9, 16, 0},
      {"wrapped", 13, 3, 16, 6},
      {"wrapped to 0", 15, 0, 16, 1},
      {"a full lap is empty", 2, 18, 16, 0},
      {"end a lap behind", 20, 3, 16, 15},
      {"negative indices", -3, 2, 16, 5},
      {"indices at the extremes", INT64_MIN, INT64_MAX, 7, 6},
      {"and the other way", INT64_MAX, INT64_MIN, 7, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CountJobs(c.begin, c.end, c.capacity), c.jobs);
  }
}

TEST(JobCount, BucketEdges) {
  struct Case {
    int64_t jobs;
    int bucket;
  };
  // Buckets 0 to 2 hold exactly that many jobs, with negative counts in bucket 0. After that each
  // upper edge doubles: 3 to 4, 5 to 8, 9 to 16, 17 to 32, and bucket 7 takes everything from 33
  // up.
  const Case cases[] = {{INT64_MIN, 0}, {-1, 0}, {0, 0},  {1, 1},  {2, 2},  {3, 3},  {4, 3},
                        {5, 4},        {8, 4},  {9, 5}, {16, 5}, {17, 6}, {32, 6}, {33, 7},
                        {INT64_MAX, 7}};
  for (const Case& c : cases) EXPECT_EQ(JobBucket(c.jobs), c.bucket) << c.jobs;
}

TEST(JobInline, OnlySmallListsFromAKnownSiteOnTheMainThread) {
  constexpr uint32_t kMain = 7;
  // This baseline meets every condition of the inline rule, with the job count right at the limit.
  // Most cases change a single fact, so a wrong result points at one condition.
  KickFacts inlined;
  inlined.inlineLimit = 4;
  inlined.site = 1;  // Animation
  inlined.firstFlag = 1;
  inlined.secondFlag = 1;
  inlined.workers = 3;
  inlined.jobs = 4;
  inlined.thread = kMain;
  inlined.mainThread = kMain;

  struct Case {
    const char* what;
    void (*change)(KickFacts&);
    bool inlines;
  };
  // Equal thread ids are not enough while both are 0, since 0 means that the main thread is not
  // known yet. In the negative limit case -5 jobs are below a limit of -4, so comparing the two is
  // not enough: the limit itself has to be positive.
  const Case cases[] = {
      {"4 jobs from Animation on the main thread", [](KickFacts&) {}, true},
      {"5 jobs", [](KickFacts& k) { k.jobs = 5; }, false},
      {"1 job", [](KickFacts& k) { k.jobs = 1; }, true},
      {"a list of no jobs", [](KickFacts& k) { k.jobs = 0; }, true},
      {"from Other", [](KickFacts& k) { k.site = kOtherJobSite; }, false},
      {"from PlayerCollision", [](KickFacts& k) { k.site = 4; }, true},
      {"on a worker", [](KickFacts& k) { k.thread = 8; }, false},
      {"before the main thread is known", [](KickFacts& k) { k.thread = k.mainThread = 0; }, false},
      {"first flag clear", [](KickFacts& k) { k.firstFlag = 0; }, false},
      {"second flag clear", [](KickFacts& k) { k.secondFlag = 0; }, false},
      {"any non-zero flag byte", [](KickFacts& k) { k.firstFlag = 0x80, k.secondFlag = 2; }, true},
      {"no workers", [](KickFacts& k) { k.workers = 0; }, false},
      {"a negative worker count", [](KickFacts& k) { k.workers = -1; }, false},
      {"limit off", [](KickFacts& k) { k.inlineLimit = 0; }, false},
      {"a negative limit", [](KickFacts& k) { k.inlineLimit = -4; k.jobs = -5; }, false},
      {"limit 5 takes 5 jobs", [](KickFacts& k) { k.inlineLimit = 5; k.jobs = 5; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KickFacts facts = inlined;
    c.change(facts);
    EXPECT_EQ(ShouldInline(facts), c.inlines);
  }
}

class JobsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { SetClockFrequency(1e6, true); }  // one tick per microsecond
  // The clock frequency outlives the fixture, so it is set again here; otherwise later tests would
  // still convert at one tick per microsecond.
  void TearDown() override { SetClockFrequency(3e9, false); }

  JobTotals now_{};
  JobsReporter reporter_;
};

TEST_F(JobsWindowTest, SixRowsEveryWindowAndSegmentsForActiveSites) {
  JobWindowArgs args;
  args.window = 1;
  args.elapsedSeconds = 1.5;
  args.windowSeconds = 1;
  args.ticks = 60;
  // Nothing has run yet: the CSV still has a row for each site, but the line names none. The step
  // "base" and the -1 workers come from the defaults of the arguments.
  JobsWindowText text = reporter_.Window(now_, args);
  EXPECT_EQ(text.csv,
            "1,1.500,base,PhysicsCharacters,0,0,0,0.0,0,0.0,0,0,0,0,0,0,0,0\n"
            "1,1.500,base,Animation,0,0,0,0.0,0,0.0,0,0,0,0,0,0,0,0\n"
            "1,1.500,base,ParticlesJobs,0,0,0,0.0,0,0.0,0,0,0,0,0,0,0,0\n"
            "1,1.500,base,MapCollision,0,0,0,0.0,0,0.0,0,0,0,0,0,0,0,0\n"
            "1,1.500,base,PlayerCollision,0,0,0,0.0,0,0.0,0,0,0,0,0,0,0,0\n"
            "1,1.500,base,Other,0,0,0,0.0,0,0.0,0,0,0,0,0,0,0,0\n");
  EXPECT_EQ(text.line, "  jobs per tick (workers -1):");

  // Animation: 60 kicks of 4 jobs inlined and 60 of 5; Other: 60 kicks of 4,
  // and a wait from MapCollision with no kick there, whose time still shows.
  JobSiteTotals& animation = now_[1];
  // The fields are kicks, jobs, inlined kicks, kick ticks, waits, wait ticks and the buckets. The
  // jobs are 60 x 4 + 60 x 5 = 540; lists of 4 fall in bucket 3 and lists of 5 in bucket 4.
  animation = {120, 540, 60, 3000, 120, 6000, {}};
  animation.buckets[3] = 60;
  animation.buckets[4] = 60;
  JobSiteTotals& other = now_[5];
  other = {60, 240, 0, 1234, 60, 99, {}};
  other.buckets[3] = 60;
  now_[3].waits = 1;
  now_[3].waitTicks = 500;
  args.window = 2;
  args.elapsedSeconds = 2.25;
  args.step = "j4";
  args.workers = 2;
  text = reporter_.Window(now_, args);
  EXPECT_EQ(text.csv,
            "2,2.250,j4,PhysicsCharacters,0,0,0,0.0,0,0.0,0,0,0,0,0,0,0,0\n"
            "2,2.250,j4,Animation,120,540,60,3000.0,120,6000.0,0,0,0,60,60,0,0,0\n"
            "2,2.250,j4,ParticlesJobs,0,0,0,0.0,0,0.0,0,0,0,0,0,0,0,0\n"
            "2,2.250,j4,MapCollision,0,0,0,0.0,1,500.0,0,0,0,0,0,0,0,0\n"
            "2,2.250,j4,PlayerCollision,0,0,0,0.0,0,0.0,0,0,0,0,0,0,0,0\n"
            "2,2.250,j4,Other,60,240,0,1234.0,60,99.0,0,0,0,60,0,0,0,0\n");
  // For Animation over 60 ticks, 120 kicks are 2.0 per tick with 540 / 120 = 4.5 jobs each, 60 of
  // 120 are inlined, and 3000 microseconds make 0.050 ms per tick. MapCollision has no kicks to
  // divide by, so its means read 0.
  EXPECT_EQ(text.line,
            "  jobs per tick (workers 2): Animation 2.0x4.5 jobs (inl 50%) kick 0.050 wait 0.100 ms | MapCollision "
            "0.0x0.0 jobs (inl 0%) kick 0.000 wait 0.008 ms | Other 1.0x4.0 jobs (inl 0%) kick 0.021 wait 0.002 ms |");

  // Differences only; without a tick count the window's seconds at 60 per second.
  animation.kicks += 36;
  animation.jobs += 36 * 33;
  animation.kickTicks += 2400;
  animation.waits += 36;
  animation.waitTicks += 45;
  animation.buckets[7] += 36;
  args.window = 3;
  args.elapsedSeconds = 4.25;
  args.windowSeconds = 2;
  // With no tick count, 2 seconds stand for 120 ticks: 36 / 120 = 0.3 kicks and 2400 / 120 = 20
  // microseconds per tick. The wait of 45 microseconds rounds down to 0.000 ms.
  args.ticks = 0;
  text = reporter_.Window(now_, args);
  EXPECT_EQ(text.csv,
            "3,4.250,j4,PhysicsCharacters,0,0,0,0.0,0,0.0,0,0,0,0,0,0,0,0\n"
            "3,4.250,j4,Animation,36,1188,0,2400.0,36,45.0,0,0,0,0,0,0,0,36\n"
            "3,4.250,j4,ParticlesJobs,0,0,0,0.0,0,0.0,0,0,0,0,0,0,0,0\n"
            "3,4.250,j4,MapCollision,0,0,0,0.0,0,0.0,0,0,0,0,0,0,0,0\n"
            "3,4.250,j4,PlayerCollision,0,0,0,0.0,0,0.0,0,0,0,0,0,0,0,0\n"
            "3,4.250,j4,Other,0,0,0,0.0,0,0.0,0,0,0,0,0,0,0,0\n");
  EXPECT_EQ(text.line, "  jobs per tick (workers 2): Animation 0.3x33.0 jobs (inl 0%) kick 0.020 wait 0.000 ms |");
}

}  // namespace
}  // namespace tamrisk

// The render thread's own job queue and the occlusion-query waits inside the
// stand-in game: the queue is built on the render thread's first job with the
// engine queue's workers (or JobWorkers), the render thread's jobs never reach
// the engine's queue again, another queue is left alone, an odd engine queue
// is refused once; scripted query polls give exact counts; a changed byte at
// each site refuses the install with its reason.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/e2e/in_game_test.h"

namespace tamrisk::testing {
namespace {

const char kQueueInstalled[] =
    "[INFO] Render thread job queue installed: the render thread's jobs go to a queue of its own (split plan phase 3)";
const char kQueriesInstalled[] = "[INFO] Query waits: occlusion query polls are timed (CHC culling)";
const char kOddQueue[] =
    "[ERROR] Render jobs: the engine's job queue does not look as expected; the render thread keeps using it";
const char kBuilt[] = "[INFO] Render jobs: the render thread's job queue has ";
const char kJobsLine[] = "[INFO]   render jobs: ";
const char kQueriesLine[] = "[INFO]   occlusion queries: ";

struct JobsWindow {
  bool built = false;
  int workers = -1;
  unsigned long long jobs = 0, kicks = 0, waits = 0;
};

struct QueryTotals {
  unsigned long long fetches = 0, notReady = 0, waited = 0;
  size_t lines = 0;
};

class RenderJobsInGame : public InGameTest {
 protected:
  // The reporter's first window ends before the loop starts (--startup-ms
  // 1500), the render thread takes frame 61 on.
  void Run(const std::string& renderThreadKeys, const std::wstring& arguments) {
    RunGame("[Probe]\r\nReportIntervalSeconds=1\r\nJobs=0\r\nQueryWaits=1\r\n[RenderThread]\r\nEnabled=1\r\nJobs=1\r\n" +
                renderThreadKeys,
            L"--window 1 --rate 120 " + arguments);
  }

  std::vector<JobsWindow> JobsWindows() const {
    std::vector<JobsWindow> windows;
    for (const std::string& line : log_) {
      if (line.rfind(kJobsLine, 0) != 0) continue;
      JobsWindow w;
      char queue[32] = {};
      const int n = std::sscanf(line.c_str() + sizeof kJobsLine - 1, "%31[^,], %d workers | %llu jobs, %llu kicks, %llu waits",
                                queue, &w.workers, &w.jobs, &w.kicks, &w.waits);
      EXPECT_EQ(n, 5) << line;
      w.built = std::string(queue) == "own queue";
      EXPECT_TRUE(w.built || std::string(queue) == "queue not built yet") << line;
      windows.push_back(w);
    }
    return windows;
  }

  QueryTotals Queries() const {
    QueryTotals t;
    for (const std::string& line : log_) {
      if (line.rfind(kQueriesLine, 0) != 0) continue;
      unsigned long long f = 0, n = 0, w = 0;
      EXPECT_EQ(std::sscanf(line.c_str() + sizeof kQueriesLine - 1, "%llu fetches, %llu not ready, %llu waited for", &f,
                            &n, &w),
                3)
          << line;
      t.fetches += f;
      t.notReady += n;
      t.waited += w;
      ++t.lines;
    }
    return t;
  }

  size_t Count(const std::string& prefix) const {
    size_t count = 0;
    for (const std::string& line : log_) count += line.rfind(prefix, 0) == 0;
    return count;
  }
};

// Three jobs per RenderAll on the engine's queue, two on the second queue;
// three polls per query.
TEST_F(RenderJobsInGame, TheRenderThreadsJobsGoToItsOwnQueue) {
  Run("", L"--startup-ms 1500 --frames 150 --linger-ms 1100 --engine-queue-jobs 2 --engine-queue-workers 3 "
          L"--second-queue 1 --queries 4 --query-polls 3");
  EXPECT_TRUE(HasLine(log_, kQueueInstalled)) << Log();
  EXPECT_TRUE(HasLine(log_, kQueriesInstalled)) << Log();
  EXPECT_EQ(Count(kBuilt), 1u) << Log();
  EXPECT_EQ(FindLine(log_, kBuilt).rfind("[INFO] Render jobs: the render thread's job queue has 3 workers and 1024 slots "
                                         "(built in ",
                                         0),
            0u)
      << Log();
  EXPECT_EQ(Count(kOddQueue), 0u);

  // Not built, with nothing counted, until the first own-queue window; then built for good.
  const std::vector<JobsWindow> windows = JobsWindows();
  ASSERT_GE(windows.size(), 3u) << Log();
  EXPECT_FALSE(windows.front().built) << Log();
  EXPECT_TRUE(windows.back().built) << Log();
  unsigned long long jobs = 0, kicks = 0, waits = 0;
  bool seenBuilt = false;
  for (const JobsWindow& w : windows) {
    if (!w.built) {
      EXPECT_FALSE(seenBuilt) << Log();
      EXPECT_EQ(w.workers, 0);
      EXPECT_EQ(w.jobs + w.kicks + w.waits, 0u) << Log();
      continue;
    }
    seenBuilt = true;
    EXPECT_EQ(w.workers, 3);
    jobs += w.jobs;
    kicks += w.kicks;
    waits += w.waits;
  }
  // The game's side: the render thread's frames used the own queue only, the
  // second queue kept all of its jobs.
  const double frames = Field("frames"), first = Field("first_offthread_frame");
  ASSERT_GT(first, 0) << run_.output;
  const double renderFrames = frames - first + 1;
  EXPECT_EQ(Field("queue_jobs_engine_off_main"), 0) << run_.output;
  EXPECT_EQ(Field("queue_jobs_built"), 3 * renderFrames) << run_.output;
  EXPECT_EQ(Field("queue_jobs_second"), 2 * frames) << run_.output;
  EXPECT_EQ(Field("queue_built_workers"), 3);
  EXPECT_EQ(Field("queue_faults"), 0) << run_.output;

  // The last window follows the loop's end: the lines add up to the whole
  // run. The second queue's jobs, counted, would add 2 per frame and a kick.
  EXPECT_GT(renderFrames, 20) << run_.output;
  EXPECT_EQ(static_cast<double>(jobs), 3 * renderFrames) << Log();
  EXPECT_EQ(static_cast<double>(kicks), renderFrames) << Log();
  EXPECT_EQ(static_cast<double>(waits), renderFrames) << Log();

  // Each query: three polls, two not ready, one wait, on either thread.
  const QueryTotals q = Queries();
  ASSERT_GE(q.lines, 3u);
  EXPECT_EQ(static_cast<double>(q.waited), 4 * frames) << Log();
  EXPECT_EQ(q.fetches, 3 * q.waited) << Log();
  EXPECT_EQ(q.notReady, 2 * q.waited) << Log();
  EXPECT_EQ(Field("query_fetches"), static_cast<double>(q.fetches));
}

TEST_F(RenderJobsInGame, JobWorkersSetsTheCountAndOnePollWaitsForNothing) {
  Run("JobWorkers=4\r\n", L"--startup-ms 700 --frames 90 --linger-ms 1100 --engine-queue-jobs 1 --queries 3 "
                          L"--query-polls 1");
  EXPECT_EQ(FindLine(log_, kBuilt).rfind("[INFO] Render jobs: the render thread's job queue has 4 workers and 1024 slots", 0),
            0u)
      << Log();
  EXPECT_EQ(Field("queue_built_workers"), 4);
  EXPECT_EQ(Field("queue_jobs_engine_off_main"), 0);
  const QueryTotals q = Queries();
  ASSERT_GE(q.lines, 1u) << Log();
  EXPECT_EQ(static_cast<double>(q.fetches), 3 * Field("frames"));
  EXPECT_EQ(q.notReady, 0u);
  EXPECT_EQ(q.waited, 0u);
}

TEST_F(RenderJobsInGame, AnOddEngineQueueIsRefusedOnce) {
  Run("", L"--startup-ms 700 --frames 90 --linger-ms 1100 --engine-queue-jobs 2 --engine-queue-slots 8");
  EXPECT_TRUE(HasLine(log_, kQueueInstalled)) << Log();
  EXPECT_EQ(Count(kOddQueue), 1u) << Log();
  EXPECT_EQ(Count(kBuilt), 0u);
  for (const JobsWindow& w : JobsWindows()) {
    EXPECT_FALSE(w.built);
    EXPECT_EQ(w.jobs + w.kicks + w.waits, 0u);
  }
  EXPECT_GT(Field("queue_jobs_engine_off_main"), 0) << "the render thread stays on the engine's queue";
  EXPECT_EQ(Field("queue_jobs_built"), 0);
  EXPECT_EQ(Field("queue_faults"), 0) << run_.output;
}

TEST_F(RenderJobsInGame, AChangedByteRefusesWithItsReason) {
  struct Case {
    const wchar_t* tampering;
    const char* line;
  };
  const Case cases[] = {
      {L"--patch-byte 0x4AD44E=0x84", "[ERROR] Render thread job queue disabled: job AddJob signature mismatch at RVA 0x4AD440"},
      {L"--patch-byte 0x4AD2A7=0x7A", "[ERROR] Render thread job queue disabled: job Kick signature mismatch at RVA 0x4AD2A0"},
      {L"--patch-byte 0x4AD4E0=0x49", "[ERROR] Render thread job queue disabled: job Wait signature mismatch at RVA 0x4AD4E0"},
      {L"--patch-byte 0x4ACDC4=0x08 --patch-byte 0x623760=0x89",
       "[ERROR] Render thread job queue disabled: job queue constructor signature mismatch at RVA 0x4ACDC0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Run("", std::wstring(L"--startup-ms 300 --seconds 0.3 ") + c.tampering);
    EXPECT_TRUE(HasLine(log_, c.line)) << Log();
    EXPECT_FALSE(HasLine(log_, kQueueInstalled));
  }
  EXPECT_TRUE(HasLine(log_, "[ERROR] Query waits not timed: cOcclusionQueryOGL::FetchResults does not match this "
                            "build's code at RVA 0x623740"))
      << Log();
}

TEST_F(RenderJobsInGame, TheJobProbeKeepsKickAndWait) {
  RunGame("[Probe]\r\nJobs=1\r\n[RenderThread]\r\nEnabled=1\r\nJobs=1\r\n", L"--window 1 --startup-ms 300 --seconds 0.3");
  EXPECT_TRUE(HasLine(log_, "[ERROR] Render thread job queue disabled: the jobs probe hooks Kick and Wait too")) << Log();
  EXPECT_TRUE(HasLine(log_, "[INFO] Job queue probe installed"));
}

}  // namespace
}  // namespace tamrisk::testing

// The job queue probe inside the stand-in game: the install line, each call
// site's kicks and jobs in ".jobs.csv" against what the game did, the
// experiment's inlining of small lists on the main thread, and the refusal of
// a tampered Kick or Wait.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/e2e/in_game_test.h"
#include "tests/e2e/report_reading.h"

namespace tamrisk::testing {
namespace {

const std::array<std::string, 6> kSites = {"PhysicsCharacters", "Animation",       "ParticlesJobs",
                                           "MapCollision",      "PlayerCollision", "Other"};
const std::array<std::string, 8> kBuckets = {"h0", "h1", "h2", "h3_4", "h5_8", "h9_16", "h17_32", "h33"};

// One site's columns summed over every window.
struct SiteSums {
  double kicks = 0, jobs = 0, inlined = 0, waits = 0;
  std::array<double, 8> buckets{};
};

class JobProbeInGame : public InGameTest {
 protected:
  // The plugin installs during the load; the game stays up past one more
  // report window, so the last one takes in every kick.
  void Run(const std::string& ini, const std::wstring& arguments) {
    RunGame("[Probe]\r\nReportIntervalSeconds=1\r\n" + ini,
            L"--startup-ms 700 --seconds 2.5 --linger-ms 1300 " + arguments);
    csv_ = game_.Exists(L"Tamrisk.jobs.csv") ? ParseCsv(game_.ReadFile(L"Tamrisk.jobs.csv")) : CsvTable{};
  }

  SiteSums Sums(const std::string& site) const {
    SiteSums sums;
    for (size_t row = 0; row < csv_.rows.size(); ++row) {
      if (csv_.Text(row, "site") != site) continue;
      sums.kicks += csv_.Number(row, "kicks");
      sums.jobs += csv_.Number(row, "jobs");
      sums.inlined += csv_.Number(row, "inlined");
      sums.waits += csv_.Number(row, "waits");
      for (size_t b = 0; b < kBuckets.size(); ++b) sums.buckets[b] += csv_.Number(row, kBuckets[b]);
    }
    return sums;
  }

  std::vector<std::string> ReportLines() const {
    std::vector<std::string> lines;
    for (const std::string& message : log_)
      if (message.rfind("[INFO]   jobs per tick", 0) == 0) lines.push_back(message);
    return lines;
  }

  // What a game that completes every job on time shows.
  void ExpectEveryJobRanOnce() {
    EXPECT_EQ(Field("jobs_run"), Field("jobs_added")) << run_.output;
    EXPECT_EQ(Field("job_faults"), 0) << run_.output;
    EXPECT_EQ(Field("job_stalls"), 0) << run_.output;
    EXPECT_EQ(Field("bad_arguments"), 0) << "the lock's slots got their object, Wait its list";
  }

  CsvTable csv_;
};

TEST_F(JobProbeInGame, InstallsAndReportsNoWorkersBeforeAnyKick) {
  Run("", L"");
  EXPECT_TRUE(HasLine(log_, "[INFO] Job queue probe installed")) << Log();
  const std::vector<std::string> lines = ReportLines();
  ASSERT_GE(lines.size(), 3u) << Log();
  for (const std::string& line : lines) EXPECT_EQ(line, "[INFO]   jobs per tick (workers -1):");

  EXPECT_EQ(csv_.headerLine,
            "window,elapsed_s,step,site,kicks,jobs,inlined,kick_us,waits,wait_us,h0,h1,h2,h3_4,h5_8,h9_16,h17_32,h33");
  ASSERT_EQ(csv_.rows.size(), 6 * lines.size()) << "six rows in every window";
  for (size_t row = 0; row < csv_.rows.size(); ++row) {
    EXPECT_EQ(csv_.Text(row, "site"), kSites[row % 6]);
    EXPECT_EQ(csv_.Number(row, "window"), static_cast<double>(row / 6 + 1));
    EXPECT_EQ(csv_.Text(row, "step"), "base");
    EXPECT_EQ(csv_.Number(row, "kicks") + csv_.Number(row, "waits"), 0);
  }
}

TEST_F(JobProbeInGame, EachSitesKicksAndJobsAreTheGames) {
  // Every known site but ParticlesJobs, the C++ code's own calls, a caller
  // just past PhysicsCharacters (Other), and a list kicked on a thread of the
  // game's other than the main one.
  Run("", L"--jobs PhysicsCharacters:1 --jobs Animation:3 --jobs MapCollision:12 --jobs PlayerCollision:40 "
          L"--jobs Other:2 --jobs Edge:5 --jobs Animation:2:worker --job-workers 3");
  ExpectEveryJobRanOnce();
  EXPECT_EQ(Field("job_kick_calls"), Field("job_kicks")) << "nothing inlined without an experiment";
  const double ticks = Field("ticks");
  ASSERT_GT(ticks, 100);
  EXPECT_EQ(Field("job_kicks_Animation"), 2 * ticks) << "the worker's list once per tick too";
  EXPECT_EQ(Field("job_kicks_Other"), 2 * ticks);

  for (const std::string& site : kSites) {
    SCOPED_TRACE(site);
    const SiteSums sums = Sums(site);
    EXPECT_EQ(sums.kicks, Field("job_kicks_" + site));
    EXPECT_EQ(sums.jobs, Field("jobs_" + site));
    EXPECT_EQ(sums.waits, sums.kicks);
    EXPECT_EQ(sums.inlined, 0);
  }
  // Histograms: one bucket per list size.
  const struct {
    const char* site;
    std::array<double, 8> kicksPerTick;
  } histograms[] = {
      {"PhysicsCharacters", {0, 1, 0, 0, 0, 0, 0, 0}}, {"Animation", {0, 0, 1, 1, 0, 0, 0, 0}},
      {"ParticlesJobs", {0, 0, 0, 0, 0, 0, 0, 0}},     {"MapCollision", {0, 0, 0, 0, 0, 1, 0, 0}},
      {"PlayerCollision", {0, 0, 0, 0, 0, 0, 0, 1}},   {"Other", {0, 0, 1, 0, 1, 0, 0, 0}},
  };
  for (const auto& h : histograms) {
    SCOPED_TRACE(h.site);
    const SiteSums sums = Sums(h.site);
    for (size_t b = 0; b < kBuckets.size(); ++b) EXPECT_EQ(sums.buckets[b], h.kicksPerTick[b] * ticks) << kBuckets[b];
  }

  // The log: the lists' worker count, and segments only for the sites that kicked.
  const std::vector<std::string> lines = ReportLines();
  ASSERT_FALSE(lines.empty());
  size_t withKicks = 0;
  for (const std::string& line : lines) {
    EXPECT_EQ(line.rfind("[INFO]   jobs per tick (workers 3):", 0), 0u) << line;
    EXPECT_EQ(line.find("ParticlesJobs"), std::string::npos) << line;
    if (line.find(" PlayerCollision ") == std::string::npos) continue;
    ++withKicks;
    EXPECT_NE(line.find(" Animation "), std::string::npos) << line;
    EXPECT_NE(line.find(" PlayerCollision 1.0x40.0 jobs (inl 0%) kick "), std::string::npos) << line;
  }
  EXPECT_GE(withKicks, 2u) << Log();
}

TEST_F(JobProbeInGame, AJobListWithoutCapacityCountsNoJobs) {
  Run("", L"--jobs Animation:3 --job-capacity 0");
  ExpectEveryJobRanOnce();
  const SiteSums sums = Sums("Animation");
  EXPECT_EQ(sums.kicks, Field("job_kicks_Animation"));
  EXPECT_EQ(sums.jobs, 0) << "counted modulo 1";
  EXPECT_EQ(sums.buckets[0], sums.kicks);
  EXPECT_EQ(Field("jobs_Animation"), 3 * sums.kicks) << "the game ran its jobs all the same";
}

TEST_F(JobProbeInGame, AWrappingRingCountsItsPendingJobs) {
  // Five jobs in a ring of six: most kicks wrap past the ring's end.
  Run("", L"--jobs MapCollision:5 --job-capacity 6");
  ExpectEveryJobRanOnce();
  const SiteSums sums = Sums("MapCollision");
  EXPECT_GT(sums.kicks, 100);
  EXPECT_EQ(sums.jobs, 5 * sums.kicks);
  EXPECT_EQ(sums.buckets[4], sums.kicks);
}

TEST_F(JobProbeInGame, AnExperimentStepInlinesSmallListsFromKnownSitesOnTheMainThread) {
  const std::wstring lists = L"--jobs Animation:4 --jobs Animation:5 --jobs Other:4 --jobs PlayerCollision:4:worker ";
  struct Case {
    const char* what;
    std::wstring arguments;
    bool inlines;
  };
  const Case cases[] = {
      {"both flags and workers", L"", true},
      {"lists without workers", L"--job-workers-field 0", false},
      {"lists whose Kick only publishes", L"--job-flags 0:1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Run("[Experiment]\r\nSteps=j4\r\nStepWindows=1\r\n", lists + c.arguments);
    ExpectEveryJobRanOnce();
    ASSERT_FALSE(csv_.rows.empty());
    for (size_t row = 0; row < csv_.rows.size(); ++row) EXPECT_EQ(csv_.Text(row, "step"), "J4");

    const SiteSums animation = Sums("Animation");
    EXPECT_EQ(animation.kicks, Field("job_kicks_Animation"));
    EXPECT_EQ(animation.buckets[3], animation.kicks / 2);
    // The 4-job lists, never the 5-job ones; none from Other or on the game's other thread.
    EXPECT_EQ(animation.inlined, c.inlines ? animation.buckets[3] : 0);
    EXPECT_EQ(Sums("Other").inlined, 0);
    EXPECT_EQ(Sums("PlayerCollision").inlined, 0);
    EXPECT_EQ(Sums("PlayerCollision").kicks, Field("job_kicks_PlayerCollision"));
    EXPECT_GT(Field("job_kicks_PlayerCollision"), 100);
    // An inlined kick never reached the game's Kick.
    EXPECT_EQ(Field("job_kick_calls"), Field("job_kicks") - animation.inlined);
    if (c.inlines) {
      EXPECT_NE(Log().find(" Animation 2.0x4.5 jobs (inl 50%) kick "), std::string::npos) << Log();
    }
  }
}

TEST_F(JobProbeInGame, RefusesATamperedKickOrWaitButNotKicksBranchOffset) {
  struct Case {
    const wchar_t* patches;
    const char* line;
  };
  // Each tampering leaves a game that still runs its jobs.
  const Case cases[] = {
      // push rbx with a REX.W prefix instead of a plain one: the same instruction.
      {L"--patch-byte 0x4AD2A0=0x48", "[ERROR] Job queue probe disabled: job Kick signature mismatch at RVA 0x4AD2A0"},
      // cmp with 1: the flag set takes the branch that only publishes.
      {L"--patch-byte 0x4AD2A9=0x01", "[ERROR] Job queue probe disabled: job Kick signature mismatch at RVA 0x4AD2A0"},
      // mov rbx, rcx in its other encoding.
      {L"--patch-byte 0x4AD4EB=0x89 --patch-byte 0x4AD4EC=0xCB",
       "[ERROR] Job queue probe disabled: job Wait signature mismatch at RVA 0x4AD4E0"},
      // The je's offset is the one byte not compared; with the first flag set
      // the branch is not taken.
      {L"--patch-byte 0x4AD2AE=0x00", "[INFO] Job queue probe installed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const bool installs = std::string(c.line).find("installed") != std::string::npos;
    Run("", std::wstring(L"--jobs Animation:4 ") + c.patches);
    EXPECT_TRUE(HasLine(log_, c.line)) << Log();
    EXPECT_EQ(ReportLines().empty(), !installs) << Log();
    EXPECT_GT(Field("jobs_run"), 0);
    ExpectEveryJobRanOnce();
    if (installs) {
      EXPECT_EQ(Sums("Animation").kicks, Field("job_kicks_Animation"));
    }
  }
}

}  // namespace
}  // namespace tamrisk::testing

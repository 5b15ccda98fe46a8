// The stand-in's job queue: its constructor, Kick, AddJob and Wait where the
// supported build has them, the engine's queue, callers whose calls return inside
// the build's call sites, and job lists that complete on the workers, on the
// waiting caller or both, in every shape the options give them.
#include <gtest/gtest.h>

#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "standin/options.h"
#include "tests/standin/game_paths.h"
#include "tests/standin/game_process.h"
#include "tests/standin/pe_file.h"

namespace standin_test {
namespace {

// Offsets of the two queue functions from the image base, used both to read their code and as call
// targets.
constexpr std::uint32_t kKick = 0x4AD2A0, kWait = 0x4AD4E0;

// Reads the executable anew for each test, and provides the search for calls that the caller
// checks rely on.
class JobQueueImage : public ::testing::Test {
 protected:
  void SetUp() override {
    pe_ = PeFile::Load(GameExe());
    ASSERT_TRUE(pe_.has_value());
  }
  // Return addresses of the calls to `target` among the first `length` bytes at rva.
  std::vector<std::uint32_t> CallsTo(std::uint32_t rva, std::uint32_t target, std::uint32_t length = 48) const {
    // Tries each byte position instead of decoding instructions. An E8 byte inside another
    // instruction does no harm unless the four bytes after it happen to lead to the target.
    std::vector<std::uint32_t> returns;
    const std::vector<std::uint8_t> code = pe_->Read(rva, length);
    for (std::uint32_t i = 0; i + 5 <= code.size(); ++i) {
      if (code[i] != 0xE8) continue;
      // Puts the little-endian displacement together. The top byte is widened to unsigned first,
      // so shifting it by 24 cannot overflow a signed int. The cast then restores the sign for
      // calls that go backwards.
      const std::int32_t offset = static_cast<std::int32_t>(code[i + 1] | code[i + 2] << 8 | code[i + 3] << 16 |
                                                            static_cast<std::uint32_t>(code[i + 4]) << 24);
      // A call takes 5 bytes and its displacement counts from the next instruction, so the same
      // sum, rva + i + 5, serves as the base for the target and as the return address.
      if (rva + i + 5 + offset == target) returns.push_back(rva + i + 5);
    }
    return returns;
  }
  std::optional<PeFile> pe_;
};

TEST_F(JobQueueImage, KickAndWaitStartWithTheBuildsBytes) {
  std::vector<std::uint8_t> kick = pe_->Read(kKick, 19);
  ASSERT_EQ(kick.size(), 19u);
  // Byte 14 is the distance of the short je (opcode 0x74 at byte 13). It depends on the length of
  // the code the jump skips, so it is cut out of the comparison and checked by where it leads.
  const std::uint8_t branch = kick[14];
  kick[14] = 0;
  EXPECT_EQ(kick, (std::vector<std::uint8_t>{0x40, 0x53, 0x48, 0x83, 0xEC, 0x20, 0x80, 0x79, 0x38, 0x00, 0x48, 0x8B,
                                              0xD9, 0x74, 0x00, 0x48, 0x8B, 0x49, 0x58}));
  // The je lands on code inside Kick, short of the room left for AddJob.
  const std::uint32_t target = kKick + 15 + static_cast<std::int8_t>(branch);
  EXPECT_GT(target, kKick + 19);
  EXPECT_LT(target, 0x4AD440u);
  // 0xCC is int3, the byte that fills the room left for the other functions, so the jump must not
  // land on filler.
  EXPECT_NE(pe_->Read(target, 1).at(0), 0xCC);
  EXPECT_EQ(pe_->Read(kWait, 22), (std::vector<std::uint8_t>{0x48, 0x89, 0x5C, 0x24, 0x18, 0x56, 0x48, 0x83,
                                                             0xEC, 0x20, 0x48, 0x8B, 0xD9, 0x48, 0x89, 0x6C,
                                                             0x24, 0x30, 0x48, 0x83, 0xC1, 0x30}));
}

// The queue's constructor, AddJob and the occlusion query's FetchResults start
// with the build's bytes; 0 stands for a byte the build's linker chose.
TEST_F(JobQueueImage, ConstructorAddJobAndFetchResultsStartWithTheBuildsBytes) {
  struct Site {
    std::uint32_t rva;
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint32_t> variable;  // offsets of bytes that differ per build
  };
  const Site sites[] = {
      {0x4ACDC0,
       {0x48, 0x89, 0x5C, 0x24, 0x10, 0x48, 0x89, 0x6C, 0x24, 0x18, 0x48, 0x89, 0x74, 0x24,
        0x20, 0x57, 0x41, 0x54, 0x41, 0x55, 0x41, 0x56, 0x41, 0x57, 0x48, 0x83, 0xEC, 0x70},
       {}},
      {0x4AD440,
       {0x48, 0x89, 0x5C, 0x24, 0x08, 0x57, 0x48, 0x83, 0xEC, 0x20, 0x48, 0x8B, 0xD9,
        0x48, 0x85, 0xD2, 0x74, 0x00, 0x4C, 0x8B, 0x49, 0x18, 0x48, 0x8B, 0x01},
       {17}},
      {0x623740, {0x40, 0x53, 0x48, 0x83, 0xEC, 0x20, 0x80, 0x79, 0x08, 0x00, 0x48, 0x8B, 0xD9, 0x75, 0x4A, 0x48, 0x8B, 0x05,
                  0x00, 0x00, 0x00, 0x00, 0x4C, 0x8D, 0x44, 0x24, 0x30, 0x8B, 0x49, 0x10, 0xBA, 0x67, 0x88, 0x00, 0x00},
       {18, 19, 20, 21}},
  };
  for (const Site& site : sites) {
    SCOPED_TRACE(site.rva);
    std::vector<std::uint8_t> code = pe_->Read(site.rva, static_cast<std::uint32_t>(site.bytes.size()));
    ASSERT_EQ(code.size(), site.bytes.size());
    for (std::uint32_t at : site.variable) code[at] = 0;
    EXPECT_EQ(code, site.bytes);
  }
  // FetchResults' jne lands on code (the fetched path), its operand on a pointer in the image.
  EXPECT_NE(pe_->Read(0x623740 + 15 + 0x4A, 1).at(0), 0xCC);
  const std::optional<std::uint32_t> displacement = pe_->ReadU32(0x623740 + 18);
  ASSERT_TRUE(displacement.has_value());
  const std::uint32_t slot = 0x623740 + 22 + *displacement;
  EXPECT_TRUE(pe_->ReadU64(slot).has_value()) << std::hex << slot;
}

TEST_F(JobQueueImage, CallersReturnInsideTheirSites) {
  struct Caller {
    std::uint32_t rva, siteBegin, siteEnd;
  };
  const Caller callers[] = {
      {0x227300, 0x227220, 0x2277E6}, {0x262000, 0x261F20, 0x262967}, {0x373B00, 0x373AE0, 0x373F56},
      {0x374200, 0x374120, 0x3745F3}, {0x385300, 0x385270, 0x38549E},
  };
  for (const Caller& c : callers) {
    SCOPED_TRACE(c.rva);
    // Looks through the first 48 bytes of the caller, the default length, which must hold both
    // calls.
    const std::vector<std::uint32_t> kicks = CallsTo(c.rva, kKick), waits = CallsTo(c.rva, kWait);
    // Exactly one call each. This has to hold before the first elements are read below.
    ASSERT_EQ(kicks.size(), 1u);
    ASSERT_EQ(waits.size(), 1u);
    for (std::uint32_t at : {kicks[0], waits[0]}) {
      EXPECT_GE(at, c.siteBegin);
      // The end is exclusive: a return address equal to siteEnd already lies outside the site.
      EXPECT_LT(at, c.siteEnd);
    }
  }
  // The edge caller's Kick returns to the first byte past PhysicsCharacters.
  EXPECT_EQ(CallsTo(0x385490, kKick), std::vector<std::uint32_t>{0x38549E});
  ASSERT_EQ(CallsTo(0x385490, kWait).size(), 1u);
  // The Wait call comes after the Kick, so its return address lies further past the site's end.
  EXPECT_GT(CallsTo(0x385490, kWait)[0], 0x38549Eu);
}

// Shared run for the job tests, with about 120 ticks. Whatever the options, there must be no
// faults or stalls, and the jobs run must equal the jobs added, so none is lost or run twice
// without a matching loss.
GameRun RunJobs(const std::vector<std::wstring>& extra) {
  std::vector<std::wstring> args = {L"--seconds", L"1", L"--rate", L"120"};
  args.insert(args.end(), extra.begin(), extra.end());
  GameRun run = RunGame(GameExe(), args);
  EXPECT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_EQ(run.Count("bad_arguments"), 0) << run.output;
  EXPECT_EQ(run.Count("job_faults"), 0) << run.output;
  EXPECT_EQ(run.Count("job_stalls"), 0) << run.output;
  EXPECT_EQ(run.Count("jobs_run"), run.Count("jobs_added")) << run.output;
  return run;
}

TEST(JobQueue, ListsCompleteWhoeverRunsTheirJobs) {
  // Three lists per tick with 4 + 3 + 7 = 14 jobs, which is where the factors 3 and 14 in the
  // checks below come from. The third list is issued from a worker thread instead of the main one.
  const std::vector<std::wstring> lists = {L"--jobs", L"Animation:4", L"--jobs", L"Other:3",
                                           L"--jobs", L"PlayerCollision:7:worker"};
  struct Case {
    const char* what;
    std::vector<std::wstring> args;
    // Who ran the jobs: 0 none of them, 1 all of them, -1 either.
    int byWorkers, byWaiters;
  };
  // Rows with -1 leave the split between workers and waiters to timing. The others take one side
  // out, so the remaining side must run everything. The capacity of 8 is just above the longest
  // list of 7 jobs and well below a tick's 14, so positions in the ring are used again and again.
  const Case cases[] = {
      {"workers and waiters", {}, -1, -1},
      {"Kick only publishes (first flag clear)", {L"--job-flags", L"0:1"}, 0, 1},
      {"Wait only waits (second flag clear)", {L"--job-flags", L"1:0"}, 1, 0},
      {"no worker threads", {L"--job-workers", L"0"}, 0, 1},
      {"a plain array", {L"--job-capacity", L"0"}, -1, -1},
      {"a ring that wraps", {L"--job-capacity", L"8"}, -1, -1},
      {"a workers field of 0 changes nothing", {L"--job-workers-field", L"0"}, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::wstring> args = lists;
    args.insert(args.end(), c.args.begin(), c.args.end());
    const GameRun run = RunJobs(args);
    const long long ticks = run.Count("ticks");
    // Half of the nominal 120 ticks. ASSERT, because with a tiny or missing tick count the
    // products below would prove little.
    ASSERT_GT(ticks, 60);
    EXPECT_EQ(run.Count("job_kicks_Animation"), ticks);
    EXPECT_EQ(run.Count("jobs_Animation"), 4 * ticks);
    EXPECT_EQ(run.Count("job_kicks_Other"), ticks);
    EXPECT_EQ(run.Count("job_kicks_PlayerCollision"), ticks) << "the issuing thread's list, once per tick";
    EXPECT_EQ(run.Count("jobs_PlayerCollision"), 7 * ticks);
    // None of the three lists names these callers, so a kick counted here would have been credited
    // to the wrong site.
    EXPECT_EQ(run.Count("job_kicks_PhysicsCharacters") + run.Count("job_kicks_ParticlesJobs") +
                  run.Count("job_kicks_MapCollision"),
              0);
    EXPECT_EQ(run.Count("job_kick_calls"), 3 * ticks);
    EXPECT_EQ(run.Count("job_waits"), 3 * ticks);
    EXPECT_EQ(run.Count("jobs_added"), 14 * ticks);
    // A lower bound, so the lock may also be taken at times when no job is handed out.
    EXPECT_GE(run.Count("job_locks"), 14 * ticks) << "every job taken under the lock";
    const long long ran = run.Count("jobs_run");
    // The flag doubles as a factor: 0 demands that this side ran no jobs, 1 that it ran all of
    // them, and -1 skips the check.
    const auto expect = [&](const char* key, int who) {
      if (who >= 0) {
        EXPECT_EQ(run.Count(key), who * ran) << key;
      }
    };
    expect("jobs_by_workers", c.byWorkers);
    expect("jobs_by_waiters", c.byWaiters);
    // Holds for each row, including those where the split is open: a job is counted for a worker
    // or for a waiter, never for both or neither.
    EXPECT_EQ(run.Count("jobs_by_workers") + run.Count("jobs_by_waiters"), ran);
  }
}

// The Edge caller's Kick returns at 0x38549E, exactly the exclusive end of the PhysicsCharacters
// site. Counting it there would mean the range test took in one byte too many.
TEST(JobQueue, TheEdgeCallerCountsAsOther) {
  const GameRun run = RunJobs({L"--jobs", L"Edge:2"});
  EXPECT_GT(run.Count("ticks"), 60);
  EXPECT_EQ(run.Count("job_kicks_Other"), run.Count("ticks"));
  EXPECT_EQ(run.Count("job_kicks_PhysicsCharacters"), 0);
}

// The engine's queue (engine +88) with its own workers, used by ticks and
// RenderAll, and the second queue: every job runs exactly once, and each queue
// gets the jobs its callers added; the query polls follow the script.
TEST(JobQueue, EngineQueueAndQueriesWork) {
  struct Case {
    const char* what;
    std::vector<std::wstring> args;
    int polls;
  };
  const Case cases[] = {
      {"workers, second queue, three polls",
       {L"--engine-queue-jobs", L"3", L"--second-queue", L"1", L"--queries", L"4", L"--query-polls", L"3"}, 3},
      {"no workers, a small ring, one poll",
       {L"--engine-queue-jobs", L"5", L"--engine-queue-workers", L"0", L"--engine-queue-slots", L"7", L"--queries",
        L"2", L"--query-polls", L"1"},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const GameRun run = RunJobs(c.args);
    const long long ticks = run.Count("ticks"), frames = run.Count("frames");
    ASSERT_GT(ticks, 60);
    ASSERT_GT(frames, 10);
    EXPECT_EQ(run.Count("queue_faults"), 0);
    const long long perTick = std::stoll(std::string(c.args[1].begin(), c.args[1].end()));
    EXPECT_EQ(run.Count("queue_jobs_engine"), perTick * ticks + (perTick + 1) * frames);
    EXPECT_EQ(run.Count("queue_jobs_engine_off_main"), 0);
    EXPECT_EQ(run.Count("queue_jobs_second"), c.args[2] == L"--second-queue" ? perTick * frames : 0);
    EXPECT_EQ(run.Count("queue_jobs_built"), 0);
    const long long queries = std::stoll(std::string(c.args[c.args.size() - 3].begin(), c.args[c.args.size() - 3].end()));
    EXPECT_EQ(run.Count("queries_ready"), queries * frames);
    EXPECT_EQ(run.Count("query_fetches"), c.polls * queries * frames);
    EXPECT_EQ(run.Count("queries_waited"), c.polls > 1 ? queries * frames : 0);
    EXPECT_EQ(run.Count("job_kick_calls"), 0) << "the queues are not the lists";
  }
}

// The queue stays idle unless --jobs asks for a list. Expecting 0 also fails on a missing counter,
// which reads as -1.
TEST(JobQueue, NoListsNoKicks) {
  const GameRun run = RunJobs({});
  EXPECT_EQ(run.Count("job_kicks"), 0);
  EXPECT_EQ(run.Count("job_kick_calls"), 0);
  EXPECT_EQ(run.Count("jobs_added"), 0);
}

TEST(JobQueueOptions, AcceptedAndRefusedValues) {
  struct Case {
    std::vector<std::wstring> args;
    bool accepted;
    std::function<void(const standin::Options&)> check;
  };
  const auto none = [](const standin::Options&) {};
  const Case cases[] = {
      {{}, true,
       [](const standin::Options& o) {
         EXPECT_TRUE(o.jobKicks.empty());
         EXPECT_EQ(o.jobCapacity, 64);
         EXPECT_TRUE(o.jobFirstFlag && o.jobSecondFlag);
         EXPECT_EQ(o.jobWorkers, 2);
         EXPECT_EQ(o.jobWorkersField, -1);
         EXPECT_EQ(o.jobBench, 0);
       }},
      {{L"--jobs", L"Animation:4", L"--jobs", L"Edge:0:worker", L"--job-flags", L"1:0", L"--job-workers-field", L"0"},
       true,
       [](const standin::Options& o) {
         ASSERT_EQ(o.jobKicks.size(), 2u);
         EXPECT_EQ(o.jobKicks[0].caller, "Animation");
         EXPECT_EQ(o.jobKicks[0].jobs, 4);
         EXPECT_FALSE(o.jobKicks[0].onWorker);
         EXPECT_EQ(o.jobKicks[1].caller, "Edge");
         EXPECT_TRUE(o.jobKicks[1].onWorker);
         EXPECT_TRUE(o.jobFirstFlag);
         EXPECT_FALSE(o.jobSecondFlag);
         EXPECT_EQ(o.jobWorkersField, 0);
       }},
      {{L"--job-capacity", L"0", L"--jobs", L"Other:64", L"--job-bench", L"1000"}, true,
       [](const standin::Options& o) {
         EXPECT_EQ(o.jobCapacity, 0);
         EXPECT_EQ(o.jobBench, 1000);
       }},
      {{L"--jobs", L"Nowhere:4"}, false, none},
      {{L"--jobs", L"animation:4"}, false, none},
      {{L"--jobs", L"Animation"}, false, none},
      {{L"--jobs", L"Animation:65"}, false, none},
      {{L"--jobs", L"Animation:-1"}, false, none},
      {{L"--jobs", L"Animation:4:main"}, false, none},
      {{L"--job-capacity", L"4", L"--jobs", L"Animation:4"}, false, none},
      {{L"--jobs", L"Animation:4", L"--job-capacity", L"4"}, false, none},
      {{L"--job-flags", L"0:0"}, false, none},
      {{L"--job-flags", L"1:0", L"--job-workers", L"0"}, false, none},
      {{L"--job-flags", L"2:1"}, false, none},
      {{L"--job-flags", L"11"}, false, none},
      {{L"--job-workers", L"17"}, false, none},
      {{L"--job-workers-field", L"-2"}, false, none},
      {{L"--engine-queue-jobs", L"2", L"--engine-queue-slots", L"8", L"--engine-queue-workers", L"0",
        L"--second-queue", L"1", L"--queries", L"5", L"--query-polls", L"4"},
       true,
       [](const standin::Options& o) {
         EXPECT_EQ(o.engineQueueJobs, 2);
         EXPECT_EQ(o.engineQueueSlots, 8);
         EXPECT_EQ(o.engineQueueWorkers, 0);
         EXPECT_TRUE(o.secondQueue);
         EXPECT_EQ(o.queries, 5);
         EXPECT_EQ(o.queryPolls, 4);
       }},
      {{L"--engine-queue-slots", L"0"}, false, none},
      {{L"--engine-queue-workers", L"17"}, false, none},
      {{L"--query-polls", L"0"}, false, none},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    standin::Options options;
    std::wstring error;
    const bool accepted = standin::ParseOptions(cases[i].args, options, error);
    EXPECT_EQ(accepted, cases[i].accepted) << std::string(error.begin(), error.end());
    if (accepted && cases[i].accepted) cases[i].check(options);
  }
}

}  // namespace
}  // namespace standin_test

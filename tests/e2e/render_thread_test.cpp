// The render thread inside the stand-in game with a real window and GL: the
// serial hand-over, frames drawn on the render thread, moves back and forth,
// presents, messages sent while the main thread waits, every install refusal,
// failures at the first frame, and the placement of both threads.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/game_folder.h"

namespace tamrisk::testing {
namespace {

const char kInstalled[] =
    "[INFO] Render thread installed: the GL context and the render calls move to it once play needs no main-thread GL "
    "(serial handoff, split plan phase 2)";
// The prefix stops before the milliseconds, which differ from run to run; the (1) ties it to the
// first move.
const char kFirstMove[] = "[INFO] Render thread: context to the render thread (1), ";

// Searching backwards from position 0 can match only at the start of the line, so text further in
// does not count. Each comparison adds 0 or 1.
size_t CountPrefix(const std::vector<std::string>& log, const std::string& prefix) {
  size_t count = 0;
  for (const std::string& line : log) count += line.rfind(prefix, 0) == 0;
  return count;
}

// GoogleTest builds a new fixture for each test, so each starts with its own game folder. Within a
// test, each call of Run replaces run_ and log_, so a loop has to check one run before it starts
// the next.
class RenderThreadInGame : public ::testing::Test {
 protected:
  RenderThreadInGame() {
    game_.InstallGame();
    game_.InstallPlugin();
  }
  // The plugin installs during the load (--startup-ms), so the loop's first
  // frame is the plugin's first.
  GameRun Run(const std::string& renderThreadKeys, const std::wstring& arguments, const std::string& moreIni = "") {
    // The order decides the ini section: moreIni lands under [Probe] and renderThreadKeys under
    // [RenderThread]. Both need their own line ends, or the next text would run on in the same
    // line.
    game_.WriteFile(L"Tamrisk.ini", "[Probe]\r\nReportIntervalSeconds=1\r\n" + moreIni +
                                        "[RenderThread]\r\nEnabled=1\r\n" + renderThreadKeys);
    run_ = game_.Run(L"--window 1 --startup-ms 700 " + arguments, 120000);
    // These have to be EXPECT: GoogleTest's ASSERT macros return without a value, which does not
    // compile in a method that returns GameRun. The log is therefore still read after a failed
    // run.
    EXPECT_TRUE(run_.finished) << run_.output;
    EXPECT_EQ(run_.exitCode, 0u) << run_.output;
    log_ = game_.LogMessages();
    return run_;
  }
  double Field(const std::string& key) const { return SummaryField(run_, key); }
  std::string Log() const { return JoinLines(log_); }

  GameFolder game_;
  GameRun run_;
  std::vector<std::string> log_;
};

// With no GL on the main thread the context moves once and stays. At 120 frames a second the 240
// frames take about two seconds, longer than the one-second report interval, so a report covers
// frames of the render thread.
TEST_F(RenderThreadInGame, TheSixtyFirstFrameIsTheFirstDrawnOnTheRenderThread) {
  Run("", L"--frames 240 --rate 120 --render-gl 4 --uploads 2 --linger-ms 1100");
  // This pins the default settings as well as the hooks: a changed spin time, affinity or number
  // of guarded slots has to be changed here too.
  EXPECT_TRUE(HasLine(log_, "[INFO] Render thread: RenderAll original, updater dispatch original; guards on 56 of 66 "
                            "cLowLevelGraphicsSDL slots; spin 50 us main, 50 us render thread; affinity free"))
      << Log();
  EXPECT_TRUE(HasLine(log_, kInstalled));
  const std::string first = FindLine(log_, "[INFO] Render thread: game context ");
  EXPECT_NE(first.find("; serial until 60 frames in a row need no main-thread GL"), std::string::npos) << first;
  EXPECT_NE(FindLine(log_, "[INFO] Render thread: upload context "), "") << Log();
  EXPECT_EQ(CountPrefix(log_, kFirstMove), 1u) << Log();
  EXPECT_TRUE(std::regex_search(Log(), std::regex(R"(context to the render thread \(1\), [0-9]+\.[0-9]{2} ms)")));
  EXPECT_EQ(CountPrefix(log_, "[INFO] Render thread: context back"), 0u);

  // Frames count from 1: frames 1 to 60 are the clean serial ones, so 61 is the earliest that can
  // move. The other tests expect 0 here when no frame moved.
  EXPECT_EQ(Field("first_offthread_frame"), 61) << run_.output;
  EXPECT_EQ(Field("wrong_context_gl"), 0) << run_.output;
  EXPECT_EQ(Field("bad_arguments"), 0);
  EXPECT_EQ(Field("bad_uploads"), 0);
  EXPECT_GT(Field("uploads"), 0);
  // Serial and moved frames add up to the frames asked for, so the change of thread neither loses
  // a present nor makes one twice.
  EXPECT_EQ(Field("presents"), 240);
  EXPECT_EQ(Field("sdl_swaps"), 240);

  const std::string report = FindLine(log_, "[INFO]   render thread [render]: ");
  EXPECT_NE(report.find(" | us per frame: main waited "), std::string::npos) << Log();
  EXPECT_NE(report.find(" guarded calls"), std::string::npos) << report;
}

// GL on the main thread in every frame keeps the run of clean frames from ever reaching 60, so the
// context never leaves, though 150 frames would be plenty for it.
TEST_F(RenderThreadInGame, MainThreadGlEveryFrameKeepsItSerial) {
  Run("", L"--frames 150 --rate 150 --main-gl-every 1 --linger-ms 1100");
  // The prefix ends before the target and the number, so a move of the context to either thread
  // would be counted.
  EXPECT_EQ(CountPrefix(log_, "[INFO] Render thread: context to"), 0u) << Log();
  EXPECT_EQ(Field("first_offthread_frame"), 0);
  EXPECT_EQ(Field("wrong_context_gl"), 0);
  EXPECT_EQ(Field("presents"), 150);
  EXPECT_NE(FindLine(log_, "[INFO]   render thread [serial]: 0 frames handed over, "), "") << Log();
}

// Every 61st frame's tick calls a guarded slot (one tick per frame here): the
// context goes to the render thread after 60 clean frames and comes back at
// the call, about every 61 frames.
TEST_F(RenderThreadInGame, AGuardedCallMovesTheContextBackAndOnlySomeMovesAreLogged) {
  // The 100th move back needs about 100 x 61 = 6100 frames; 6400 leaves room for roughly four more
  // rounds. Fewer frames could end the run before the line numbered 100.
  Run("", L"--frames 6400 --rate 5000 --pass-limit 1 --main-gl-every 61 --linger-ms 1100");
  const size_t observed = CountPrefix(log_, "[INFO] Render thread: main thread calls hpl::cLowLevelGraphicsSDL slot ");
  const size_t back = CountPrefix(log_, "[INFO] Render thread: context back to the main thread (");
  const size_t to = CountPrefix(log_, "[INFO] Render thread: context to the render thread (");
  EXPECT_EQ(observed, 21u) << "moves back 1 to 20 and the 100th";
  EXPECT_EQ(back, 21u);
  // Only a lower bound: the context has to go to the render thread before each move back, and the
  // run may end after one more move there.
  EXPECT_GE(to, 21u);
  EXPECT_NE(FindLine(log_, "[INFO] Render thread: context back to the main thread (100), "), "") << Log();
  // The 100th move proves that the 21st took place, so its missing line shows that the logging is
  // thinned out, not that the moves stopped.
  EXPECT_EQ(FindLine(log_, "[INFO] Render thread: context back to the main thread (21), "), "");
  EXPECT_TRUE(std::regex_search(Log(), std::regex(R"(main thread calls hpl::cLowLevelGraphicsSDL slot [0-9]+ \(\+0x[0-9A-F]+\) from RVA 0x[0-9A-F]+)")));
  EXPECT_EQ(Field("wrong_context_gl"), 0) << run_.output;
  EXPECT_EQ(Field("presents"), 6400);
  EXPECT_TRUE(std::regex_search(Log(), std::regex(R"(context moves: [0-9]+ to the render thread, [0-9]+ back, [0-9.]+ ms \(last back for slot [0-9]+ from RVA 0x[0-9A-F]+\))")))
      << Log();
}

TEST_F(RenderThreadInGame, AsyncPresentPostsThePresentWithoutWaiting) {
  Run("AsyncPresent=1\r\n", L"--frames 240 --rate 120 --render-gl 2 --linger-ms 1100");
  EXPECT_NE(FindLine(log_, "[INFO] Render thread: RenderAll original").find("; present overlaps the next frame"),
            std::string::npos);
  EXPECT_EQ(Field("first_offthread_frame"), 61);
  EXPECT_EQ(Field("presents"), 240);
  EXPECT_EQ(Field("wrong_context_gl"), 0);
  // The line is kept in a variable because the smatch points into the searched string; a temporary
  // would be gone before m[1] is read.
  const std::string report = FindLine(log_, "[INFO]   render thread [render]: ");
  std::smatch m;
  // ASSERT, since without a match m[1] is empty and std::stod would throw instead of reporting the
  // line.
  ASSERT_TRUE(std::regex_search(report, m, std::regex(R"(\(\+([0-9.]+) not waited for\))"))) << report;
  // The part that was not waited for has to be a real share: "(+0.8 not waited for)" passes, while
  // "(+0.5 not waited for)" fails.
  EXPECT_GT(std::stod(m[1]), 0.5) << report;
}

TEST_F(RenderThreadInGame, SkipPresentStopsTheSwapsOnceFramesMove) {
  // Of the 150 frames the first 60 are serial and still swap; the 90 after them are drawn on the
  // render thread and skip it.
  Run("SkipPresent=1\r\n", L"--frames 150 --rate 150");
  EXPECT_TRUE(HasLine(log_, "[WARN] Render thread: SkipPresent (diagnostic): frames drawn on the render thread are "
                            "not presented, the window stops updating during play"));
  EXPECT_EQ(Field("first_offthread_frame"), 61);
  EXPECT_EQ(Field("sdl_swaps"), 60) << "only the serial frames reach the window";
}

// A message sent to a window of another thread returns only once that thread has handled it. A
// main thread that waited for the frame without serving messages would block the present, and both
// would wait for ever; Run would then report an unfinished run.
TEST_F(RenderThreadInGame, MessagesSentFromThePresentReachTheWaitingMainThread) {
  for (const int sends : {1, 2}) {
    SCOPED_TRACE(sends);
    Run("", L"--frames 200 --rate 150 --present-sends " + std::to_wstring(sends));
    // One message per frame in both cases, counted over the serial frames and the moved ones
    // alike.
    EXPECT_EQ(Field("messages"), 200) << run_.output;
    EXPECT_EQ(Field("first_offthread_frame"), 61);
    const size_t warned = CountPrefix(log_, "[WARN] Render thread: slot ");
    // With two sends a slot is called during the handoff. The warning comes once for the whole
    // run, although about 140 frames are drawn on the render thread.
    EXPECT_EQ(warned, sends == 2 ? 1u : 0u) << Log();
    if (sends == 2) {
      EXPECT_NE(FindLine(log_, "[WARN] Render thread: slot ").find(" during a handoff; it runs on the upload context"),
                std::string::npos);
    }
  }
}

TEST_F(RenderThreadInGame, GpuTimingAddsItsSegment) {
  Run("GpuTiming=1\r\n", L"--frames 300 --rate 150 --render-gl 2 --linger-ms 1100");
  // The pattern runs from the separator before the segment to the "; queued ahead" after it, so it
  // checks the place in the line as well as the figures.
  EXPECT_TRUE(std::regex_search(Log(), std::regex(R"(\| GPU ms per frame: [0-9.]+ RenderAll to the swap, [0-9.]+ upload fence wait, [0-9.]+ swap \([0-9]+ timed\); queued ahead)")))
      << Log();
}

// Used in two ways: the refusals give the log line in full, the stops only its beginning, up to
// where SDL's error text follows.
struct Refusal {
  const wchar_t* arguments;
  const char* line;
};

TEST_F(RenderThreadInGame, EachRefusalGivesItsReasonAndTheGameRunsOn) {
  // Each patch hits a byte inside the signature that is compared, not its start: 0x424B3C is 0x1C
  // bytes past 0x424B20, and 0x39E90A is 0xA bytes past 0x39E900.
  const Refusal refusals[] = {
      // movaps to movups and a store into another home slot: the game's code still works.
      {L"--patch-byte 0x424B3C=0x11", "[ERROR] Render thread disabled: cScene::RenderAll signature mismatch at RVA 0x424B20"},
      {L"--patch-byte 0x39E90A=0x10", "[ERROR] Render thread disabled: updater dispatch signature mismatch at RVA 0x39E900"},
      {L"--hide-export SDL2.dll:SDL_GL_GetCurrentContext", "[ERROR] Render thread disabled: SDL2.dll GL context exports not found"},
      {L"--drop-class hpl::cLowLevelGraphicsSDL", "[ERROR] Render thread disabled: cLowLevelGraphicsSDL vtable not found"},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.line);
    // 90 frames go past frame 61, where the first move would come, so a 0 for
    // first_offthread_frame means the feature is off and not that the run was too short.
    Run("", std::wstring(L"--frames 90 --rate 150 ") + refusal.arguments);
    EXPECT_TRUE(HasLine(log_, refusal.line)) << Log();
    // A refusal concerns the render thread alone; the plugin still reports its hooks as live.
    EXPECT_TRUE(HasLine(log_, "[INFO] Hooks live"));
    EXPECT_EQ(Field("first_offthread_frame"), 0);
    EXPECT_EQ(Field("presents"), 90);
  }
}

// The shared context fails at the first frame, the other case only when the render thread first
// takes the game's context. Both have to leave each frame on the main thread, with GL in the right
// context.
TEST_F(RenderThreadInGame, FailuresAtTheFirstFrameOrTheMoveStopItForGood) {
  const Refusal stops[] = {
      {L"--fail-shared-context 1",
       "[ERROR] Render thread stopped, everything stays on the main thread: SDL_GL_CreateContext (shared) failed: "},
      {L"--fail-offthread-current 1",
       "[ERROR] Render thread stopped, everything stays on the main thread: the render thread cannot make the game's "
       "context current: "},
  };
  for (const Refusal& stop : stops) {
    SCOPED_TRACE(stop.line);
    Run("", std::wstring(L"--frames 120 --rate 150 --render-gl 1 ") + stop.arguments);
    const std::string line = FindLine(log_, stop.line);
    // Longer than the prefix means some error text came after it. A missing line gives an empty
    // string and fails here too.
    EXPECT_GT(line.size(), std::string(stop.line).size()) << "SDL's error text follows\n" << Log();
    EXPECT_EQ(Field("first_offthread_frame"), 0);
    EXPECT_EQ(Field("wrong_context_gl"), 0) << run_.output;
    EXPECT_EQ(Field("presents"), 120);
  }

  // Without a GL context of its own the game's context has no sync objects.
  game_.WriteFile(L"Tamrisk.ini", "[RenderThread]\r\nEnabled=1\r\n");
  // Run() always passes --window 1, so this case starts the game directly. log_ still holds the
  // previous run, which is why the log is read afresh below. 30 frames are enough, as the stop
  // does not wait for the 60 clean frames.
  run_ = game_.Run(L"--window 0 --startup-ms 500 --frames 30 --rate 150");
  EXPECT_EQ(run_.exitCode, 0u);
  EXPECT_EQ(SummaryField(run_, "frames"), 30);
  EXPECT_TRUE(HasLine(game_.LogMessages(), "[ERROR] Render thread stopped, everything stays on the main thread: GL "
                                           "functions missing (glFenceSync needs GL 3.2 or ARB_sync)"));
}

TEST_F(RenderThreadInGame, ChainsBehindAnotherModsHooksOnBothSites) {
  Run("", L"--frames 120 --rate 150 --foreign-hook RenderAll:e9 --foreign-hook UpdaterDispatch:e9");
  EXPECT_TRUE(HasLine(log_, "[INFO] Render thread: RenderAll already hooked by another mod (chained), updater "
                            "dispatch already hooked by another mod (chained); guards on 56 of 66 cLowLevelGraphicsSDL "
                            "slots; spin 50 us main, 50 us render thread; affinity free"))
      << Log();
  EXPECT_EQ(Field("first_offthread_frame"), 61);
  // The other mod's hooks still get calls, so the plugin passes control on instead of replacing
  // them.
  EXPECT_GT(Field("foreign_calls"), 0);
  EXPECT_EQ(Field("presents"), 120);
}


// The stand-in's thread report: each thread's name, affinity and whether it is the main thread.
struct ReportedThread {
  std::string name;
  unsigned long long affinity = 0;
  int main = 0;
};

std::vector<ReportedThread> ThreadReport(const std::string& output) {
  std::vector<ReportedThread> threads;
  // The pattern contains )" after the name group, which would end a plain raw string early; the re
  // delimiter prevents that.
  const std::regex line(R"re(thread: id=[0-9]+ name="([^"]*)" priority=-?[0-9]+ affinity=0x([0-9A-F]+) main=([01]))re");
  for (std::sregex_iterator it(output.begin(), output.end(), line), end; it != end; ++it)
    threads.push_back({(*it)[1], std::stoull((*it)[2], nullptr, 16), std::stoi((*it)[3])});
  return threads;
}

// With main set the name is ignored; otherwise the name alone decides. The first match wins, and 0
// stands for no such thread.
unsigned long long AffinityOf(const std::vector<ReportedThread>& threads, bool main, const std::string& name = "") {
  for (const ReportedThread& t : threads)
    if (main ? t.main == 1 : t.name == name) return t.affinity;
  return 0;
}

// Subtracting 1 flips the lowest set bit and those below it: 0x8 & 0x7 is 0, one CPU, while 0xC &
// 0xB leaves 0x8, more than one. Zero would pass that test, so it is excluded first.
bool SingleCpu(unsigned long long mask) { return mask != 0 && (mask & (mask - 1)) == 0; }

// Both threads are pinned as the line says, on this machine's CPUs.
TEST_F(RenderThreadInGame, PlacementLinesAgreeWithTheThreadsAffinities) {
  for (const char* kind : {"cores", "same", "sibling"}) {
    SCOPED_TRACE(kind);
    Run(std::string("Affinity=") + kind + "\r\n", L"--frames 90 --rate 150 --thread-report 1");
    const std::string line = FindLine(log_, "[INFO] Render thread: main thread pinned to CPU mask 0x");
    unsigned long long mainMask = 0, previous = 0, renderMask = 0;
    unsigned cpu = 0;
    // All four fields have to be read before the masks are compared; a missing line would leave
    // them at 0. The previous mask and the CPU number are read only to check the form of the line.
    ASSERT_EQ(std::sscanf(line.c_str(),
                          "[INFO] Render thread: main thread pinned to CPU mask 0x%llX (was 0x%llX, on CPU %u), render "
                          "thread to 0x%llX",
                          &mainMask, &previous, &cpu, &renderMask),
              4)
        << Log();
    const auto threads = ThreadReport(run_.output);
    EXPECT_EQ(AffinityOf(threads, true), mainMask) << run_.output;
    EXPECT_EQ(AffinityOf(threads, false, "Tamrisk render"), renderMask) << run_.output;
    EXPECT_TRUE(SingleCpu(mainMask));
    const bool oneCpu = mainMask == renderMask;
    // Spinning makes sense only with a CPU for each thread: on a shared one, the waiting thread
    // would use up the time the other needs to finish. The note has to appear exactly when the
    // masks are equal.
    EXPECT_EQ(line.find("; both threads on one CPU: spins off") != std::string::npos, oneCpu) << line;
    // Separate CPUs for "cores"; without hyperthreads here a sibling is the same CPU.
    EXPECT_EQ(oneCpu, std::string(kind) != "cores") << line;
    EXPECT_EQ(Field("first_offthread_frame"), 61);
  }
}

TEST_F(RenderThreadInGame, AMainCpuTheMachineLacksWarnsAndPinsNothing) {
  // CPU 63 is the top bit of a 64-bit mask, 1 << 63 = 0x8000000000000000, the value the warning
  // has to name.
  Run("Affinity=cores\r\nMainCpu=63\r\n", L"--frames 90 --rate 150 --thread-report 1");
  EXPECT_NE(FindLine(log_, "[WARN] Render thread: cannot pin the main thread to CPU mask 0x8000000000000000: error "),
            "")
      << Log();
  EXPECT_EQ(FindLine(log_, "[INFO] Render thread: main thread pinned"), "");
  // Failed pinning costs only the placement; frames still move at the usual point.
  EXPECT_EQ(Field("first_offthread_frame"), 61);
}

TEST_F(RenderThreadInGame, CoreClockReportsBothThreadsEachWindow) {
  // CoreClock goes in through moreIni and so belongs to [Probe]. 400 frames at 150 a second last
  // about 2.7 seconds, enough for two one-second windows; one frame in 8 gives at most about 50
  // samples.
  Run("", L"--frames 400 --rate 150 --render-gl 1 --linger-ms 1100", "CoreClock=1\r\n");
  EXPECT_TRUE(HasLine(log_, "[INFO] Core clock: sampled on the render thread and the main thread, one frame in 8"));
  const std::regex clock(
      R"(\[INFO\]   core clock \(estimate\): render thread ([0-9]+) MHz \(min [0-9]+, max [0-9]+, ([0-9]+) samples\), main thread ([0-9]+) MHz \(min [0-9]+, max [0-9]+, ([0-9]+) samples\))");
  size_t lines = 0, withSamples = 0;
  for (const std::string& message : log_) {
    std::smatch m;
    if (!std::regex_match(message, m, clock)) continue;
    ++lines;
    // Groups 1 and 3 are the clocks, 2 and 4 the sample counts. A window without samples from both
    // threads still counts as a line, so just one has to hold plausible figures for both.
    if (std::stoull(m[2]) > 0 && std::stoull(m[4]) > 0 && std::stod(m[1]) > 100 && std::stod(m[3]) > 100) ++withSamples;
  }
  EXPECT_GE(lines, 2u) << Log();
  EXPECT_GE(withSamples, 1u) << Log();
}

}  // namespace
}  // namespace tamrisk::testing

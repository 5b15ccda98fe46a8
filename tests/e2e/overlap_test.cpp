// Split frames inside the stand-in game with a real window and GL: each overlap
// level while every tick changes what a frame in flight reads (--mutate), the
// game's own fault counts staying at zero; the effect and viewport rules that
// keep frames whole or release them later; and every install refusal, each
// switching only its own level off.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/game_folder.h"

namespace tamrisk::testing {
namespace {

// Culling overlaps only with both mesh patches off. WithoutTheMeshPatchesCullingStaysOff sets
// OverlapCulling alone and gets a refusal, and CullingOverlapsWithHeldMovesAndNoFaults expects the
// two warnings that come with switching them off.
const char kCullingKeys[] = "OverlapCulling=1\r\nPatchAnimationCheck=0\r\nMainThreadPalettes=0\r\n";
// Head of the install line. A test appends the suffix that names the overlap levels still on, so a
// change in the guarded slot count or the spin times is followed here once.
const char kInstallLine[] =
    "[INFO] Render thread: RenderAll original, updater dispatch original; guards on 56 of 66 cLowLevelGraphicsSDL "
    "slots; spin 50 us main, 50 us render thread; affinity free";
// Keys of the game's summary that ExpectNoFaults needs at zero, each named in its own failure
// message.
const char* const kFaults[] = {"faults_dead", "faults_torn", "faults_frustum", "faults_order", "faults_tick_state"};

// The first number after `label` in text, -1 when missing.
double NumberAfter(const std::string& text, const std::string& label) {
  // Only the first occurrence counts. atof skips leading blanks and stops at the first character
  // that is no part of a number, so "effects: 120 copies" gives 120, while a label followed by
  // plain text gives 0 and not -1.
  const size_t at = text.find(label);
  return at == std::string::npos ? -1 : std::atof(text.c_str() + at + label.size());
}

// Sum over every report line of the number after label.
double SumOverReports(const std::vector<std::string>& log, const std::string& label) {
  double sum = 0;
  // A line counts only if it starts as a render thread report and holds the label. The second
  // condition keeps NumberAfter's -1 out of the sum: reports of 120 and 95 plus one without the
  // label give 215, and a label found nowhere gives 0.
  for (const std::string& line : log)
    if (line.rfind("[INFO]   render thread [", 0) == 0 && line.find(label) != std::string::npos)
      sum += NumberAfter(line, label);
  return sum;
}

// Each test gets a fresh fixture and so its own game folder. Run or Install must come first, since
// they fill run_ and log_, which the readers below use; a second call in the same test replaces
// both results.
class OverlapInGame : public ::testing::Test {
 protected:
  OverlapInGame() {
    game_.InstallGame();
    game_.InstallPlugin();
  }
  // The ASSERT lines return from this helper only, so after a failed run the test body goes on
  // with the log_ it had before, which is empty on a first run.
  void Run(const std::string& keys, const std::wstring& arguments) {
    // The keys are appended while [RenderThread] is the open section, so bare keys land there. The
    // one-second interval gives even short runs report lines to sum.
    game_.WriteFile(L"Tamrisk.ini",
                    "[Probe]\r\nReportIntervalSeconds=1\r\n[RenderThread]\r\nEnabled=1\r\n" + keys);
    // The linger of 1100 ms is longer than the report interval of 1 s, which leaves time for the
    // last frames to reach a report.
    run_ = game_.Run(L"--window 1 --startup-ms 700 --linger-ms 1100 " + arguments, 120000);
    ASSERT_TRUE(run_.finished) << run_.output;
    ASSERT_EQ(run_.exitCode, 0u) << run_.output;
    log_ = game_.LogMessages();
  }
  // Only the install: the game loads the plugin and ends.
  void Install(const std::string& keys, const std::wstring& arguments) {
    // No [Probe] section here: the tests that only install read the log lines written at load and
    // sum no reports.
    game_.WriteFile(L"Tamrisk.ini", "[RenderThread]\r\nEnabled=1\r\n" + keys);
    run_ = game_.Run(L"--seconds 0 --startup-ms 800 " + arguments, 60000);
    ASSERT_TRUE(run_.finished) << run_.output;
    ASSERT_EQ(run_.exitCode, 0u) << run_.output;
    log_ = game_.LogMessages();
  }
  // Field reads what the game counted and Reports what the plugin logged, so the tests can hold
  // one side's account against the other's.
  double Field(const std::string& key) const { return SummaryField(run_, key); }
  double Reports(const std::string& label) const { return SumOverReports(log_, label); }
  // Serves as failure text and also as the text the regular expressions search, so a pattern may
  // match the game's output as well as the log.
  std::string Log() const { return JoinLines(log_) + run_.output; }
  void ExpectNoFaults() const {
    for (const char* fault : kFaults) EXPECT_EQ(Field(fault), 0) << fault << "\n" << Log();
    EXPECT_EQ(Field("wrong_context_gl"), 0) << Log();
    EXPECT_EQ(Field("bad_arguments"), 0) << Log();
    // Without this the zeros above would prove little: a run in which nothing changed could not
    // tear a frame. It also means that only runs with --mutate can call this helper.
    EXPECT_GT(Field("mutations"), 0) << Log();
  }

  GameFolder game_;
  GameRun run_;
  std::vector<std::string> log_;
};

TEST_F(OverlapInGame, PassesOverlapTheTickWhileItMutatesWithoutFaults) {
  // Frames as fast as they go: a tick then starts right after a frame's release,
  // so its deletions meet that frame in flight.
  Run("OverlapPasses=1\r\n", L"--frames 900 --rate 240 --limit-fps 0 --render-gl 4 --mutate 6 --glow 16");
  EXPECT_TRUE(HasLine(log_, std::string(kInstallLine) + "; passes and present overlap the next frame")) << Log();
  const std::string lifetime = FindLine(log_, "[INFO] Lifetime guard: deleting destructors of ");
  // The class and vtable counts may be any number, but the count left alone must start with 1 to
  // 9, so at least one vtable has to be refused by the guard.
  EXPECT_TRUE(std::regex_search(lifetime, std::regex(R"(of [0-9]+ classes \([0-9]+ vtables\) wait for the render )"
                                                     R"(thread while a frame is in flight; [1-9][0-9]* vtables left alone)")))
      << lifetime;
  EXPECT_TRUE(std::regex_search(Log(), std::regex(R"(\[INFO\] Lifetime guard: [^ ]+ \+0: slot 0 is not a deleting )"
                                                   R"(destructor; not guarded)")));
  ExpectNoFaults();
  EXPECT_GT(Reports(" | overlap: "), 100) << Log();
  EXPECT_GT(Reports("effects: "), 100) << "frames drew the glow list from the copy";
  // Deletions wait only while a frame is in flight: some do, the serial frames' do not.
  const double deletions = Reports("lifetime guard: ");
  // Both labels belong to one phrase of the report, "lifetime guard: N deletions, M": the text
  // before each number picks it out, first all deletions, then those that waited.
  const double waited = Reports(" deletions, ");
  EXPECT_GT(waited, 0) << Log();
  // Strictly less: a guard that delayed every deletion, also with no frame in flight, would fail
  // here.
  EXPECT_LT(waited, deletions);
  EXPECT_GT(Field("effect_steps"), 0) << "the effect objects' step, on the main thread in split frames";
  EXPECT_GT(Reports("GUI: "), 0) << "clears moved to OnDraw";
  // 16 entries a frame over 900 frames make 14400 at most one draw each; the bound of 4800 asks
  // for a third of that.
  EXPECT_GT(Field("glow_drawn"), 16 * 300) << "split frames draw the glow list from the copy";
  // One present for each frame asked for, so overlapping neither drops nor repeats one.
  EXPECT_EQ(Field("presents"), 900);
}

TEST_F(OverlapInGame, CullingOverlapsWithHeldMovesAndNoFaults) {
  Run(kCullingKeys, L"--frames 900 --rate 240 --render-gl 4 --mutate 6 --glow 16");
  EXPECT_TRUE(HasLine(log_, std::string(kInstallLine) + "; culling, passes and present overlap the next frame"))
      << Log();
  EXPECT_TRUE(HasLine(log_, "[INFO] Container guard: the render thread's container update releases the main thread; "
                            "11 container methods and UpdateContainer wait for Setup, moved objects are held until "
                            "then"));
  // This warning and the next are the price of the two mesh keys that kCullingKeys sets to 0;
  // culling still overlaps.
  EXPECT_NE(FindLine(log_, "[WARN] Render thread: cMeshEntity's skeleton-job check left as it is"), "");
  EXPECT_NE(FindLine(log_, "[WARN] Render thread: bone palettes built by culling beside the next tick"), "");
  ExpectNoFaults();
  EXPECT_GT(Reports(" | culling: "), 100) << Log();
  EXPECT_GT(Reports("containers: "), 0) << "render-thread container updates";
  // Moves held back during the container update have to reach the containers afterwards; a hold
  // that never let go would leave this at 0.
  EXPECT_GT(Field("moves_applied"), 0);
  EXPECT_EQ(Field("presents"), 900);
}

TEST_F(OverlapInGame, ReleasedAtThePostAnswersFrustumCallsAsDrawn) {
  Run(std::string(kCullingKeys) + "ReleaseAtPost=1\r\n",
      L"--frames 900 --rate 240 --render-gl 4 --mutate 6 --glow 16");
  EXPECT_TRUE(HasLine(log_, std::string(kInstallLine) +
                                "; culling, passes and present overlap the next frame, released at the post"))
      << Log();
  ExpectNoFaults();
  // The label ends at the opening parenthesis, so the number read is the count released at the
  // post, not the one released at the container update.
  EXPECT_GT(Reports("at the container update or ("), 0) << Log();
  // The match keeps iterators into the searched string, so the text needs a name that outlives it;
  // regex_search takes no temporary string together with an smatch.
  const std::string text = Log();
  std::smatch m;
  // The first group must not be zero, while the count of frustum calls may be any number.
  ASSERT_TRUE(std::regex_search(text, m, std::regex(R"(or \(([1-9][0-9]*)\) at their post \(([0-9]+) frustum calls)")))
      << text;
}

// 64 glow entities can be copied, 65 cannot: those frames are kept whole.
TEST_F(OverlapInGame, SixtyFourGlowEntitiesSplitSixtyFiveKeepFramesWhole) {
  Run("OverlapPasses=1\r\n", L"--frames 300 --rate 240 --glow 64");
  EXPECT_GT(Reports(" | overlap: "), 100) << Log();
  const double copies = Reports("effects: ");
  EXPECT_GT(copies, 100) << Log();
  // At least, not exactly, because frames kept whole add their draws of the live list: 250 copies
  // need 16000 draws, and all 300 frames together can give 19200.
  EXPECT_GE(Field("glow_drawn"), 64 * copies) << "every entry of every copy drawn";
  EXPECT_EQ(Field("effect_steps"), 2 * 300) << "the two active effect objects step once a frame, split or not";

  // One entry over the limit, in the same folder; log_ and run_ now describe this run alone.
  Run("OverlapPasses=1\r\n", L"--frames 300 --rate 240 --glow 65");
  // The sum must be exactly 0: one split frame in any report would show that a list of 65 had been
  // copied.
  EXPECT_EQ(Reports(" | overlap: "), 0) << Log();
  EXPECT_TRUE(std::regex_search(Log(), std::regex(R"(to get there\), [1-9][0-9]* kept whole)"))) << Log();
  // 65 * 300 = 19500 draws, so keeping a frame whole loses no entry, not even the 65th.
  EXPECT_EQ(Field("glow_drawn"), 65 * 300) << "whole frames draw the live list";
}

TEST_F(OverlapInGame, OutlineFramesAreReleasedAtTheEndOfSetup) {
  Run(kCullingKeys, L"--frames 600 --rate 240 --outlines-every 3");
  // The two patterns read separate counts, the releases at the end of Setup and the setups that
  // had outline entries; both must be above zero.
  EXPECT_TRUE(std::regex_search(Log(), std::regex(R"(, ([1-9][0-9]*) at the end of Setup for outlines)"))) << Log();
  EXPECT_TRUE(std::regex_search(Log(), std::regex(R"(outlines: [1-9][0-9]* setups with entries)"))) << Log();
  EXPECT_GT(Field("outlines"), 0);
  // This run has no --mutate, so ExpectNoFaults, which wants mutations, does not fit; torn frames
  // are checked alone.
  EXPECT_EQ(Field("faults_torn"), 0);
}

TEST_F(OverlapInGame, ASecondWorldSwitchesCullingOffOnce) {
  Run(kCullingKeys, L"--frames 600 --rate 240 --worlds 2 --mutate 4");
  size_t warnings = 0;
  // Each comparison adds 0 or 1. The total must be exactly 1 although the second world stays for
  // the whole run: the switch-off happens once and is not logged again.
  for (const std::string& line : log_)
    warnings += line == "[WARN] Render thread: a frame updated the renderable containers twice (a second world "
                        "view); culling no longer overlaps the next tick, passes still do";
  EXPECT_EQ(warnings, 1u) << Log();
  EXPECT_TRUE(std::regex_search(Log(), std::regex(R"(, [1-9][0-9]* with two worlds)"))) << Log();
  // The warning promises that the passes still overlap; more than 100 split frames hold it to
  // that.
  EXPECT_GT(Reports(" | overlap: "), 100);
  ExpectNoFaults();
}

// Five cameras, or a viewport whose list at 192 is not empty, cannot be
// captured at the post: those frames are released at the container update.
TEST_F(OverlapInGame, UncapturableViewportsFallBackToTheContainerUpdate) {
  for (const std::wstring args : {L"--cameras 5", L"--viewport-list 1"}) {
    // Copies the wide characters one by one, which is enough for these plain ASCII arguments.
    SCOPED_TRACE(std::string(args.begin(), args.end()));
    Run(std::string(kCullingKeys) + "ReleaseAtPost=1\r\n", L"--frames 400 --rate 240 --mutate 2 " + args);
    // Asks for one report with frames released at the container update and none at the post. The
    // check after it rules out a nonzero post count in every other report.
    EXPECT_TRUE(std::regex_search(Log(), std::regex(R"(culling: [1-9][0-9]* frames released at the container update or \(0\) at their post)")))
        << Log();
    EXPECT_FALSE(std::regex_search(Log(), std::regex(R"(or \([1-9][0-9]*\) at their post)"))) << Log();
    ExpectNoFaults();
  }
}

// With the mesh animation fixes on (their defaults), culling overlaps too.
TEST_F(OverlapInGame, WithTheMeshPatchesCullingOverlaps) {
  Install("OverlapCulling=1\r\n", L"");
  EXPECT_TRUE(HasLine(log_, "[INFO] Mesh animation: an entity drawn in the previous render frame gets its skeleton "
                            "update too (culling overlaps the tick that checks)"))
      << Log();
  EXPECT_TRUE(HasLine(log_, "[INFO] Mesh animation: palettes of the entities a tick animated are built at the "
                            "frame's release, from the bones as the tick left them (culling overlaps the next tick)"))
      << Log();
  EXPECT_EQ(CountContaining(log_, "culling does not overlap"), 0u) << Log();
  EXPECT_TRUE(HasLine(log_, std::string(kInstallLine) + "; culling, passes and present overlap the next frame"))
      << Log();
}

// Each changed site or class refuses its own level, with its reason; the
// levels below it stay on.
TEST_F(OverlapInGame, EveryTamperingRefusesItsLevelWithItsReason) {
  // A warning is a prefix for the refused level, the reason, and an end that says what remains.
  // The keepWhole and post prefixes have no such end, so their cases close the parenthesis
  // themselves.
  const std::string passes = "[WARN] Render thread: passes do not overlap the next frame (";
  const std::string passesEnd = "); the present still does";
  const std::string culling = "[WARN] Render thread: culling does not overlap the next frame (";
  const std::string cullingEnd = "); the passes still do";
  const std::string keepWhole = "[WARN] Render thread: frames with effect entities are kept whole (";
  const std::string post = "[WARN] Render thread: frames are released at the container update (";
  // The levels build on each other: present alone (p), passes on top (pp), culling on top of both
  // (cpp). A case expects the suffix of what is left after its refusal.
  const std::string p = "; present overlaps the next frame";
  const std::string pp = "; passes and present overlap the next frame";
  const std::string cpp = "; culling, passes and present overlap the next frame";
  const std::string cullingKeys = kCullingKeys;
  const std::string postKeys = cullingKeys + "ReleaseAtPost=1\r\n";
  // The keys ask for the level that the tampering hits, since a level that was not requested would
  // have nothing to refuse.
  struct Case {
    std::string keys;
    std::wstring arguments;
    std::string warning;
    std::string overlap;
  };
  // The patched byte lies a little inside the function and the warning names the function's start:
  // 0x4154B6 is 6 bytes into 0x4154B0. The keepWhole case still expects pp and the last one cpp,
  // because they give up a refinement within a level, not the level.
  const Case cases[] = {
      {"OverlapPasses=1\r\n", L"--drop-class cLuxDebugRenderCallback",
       passes + "cLuxDebugRenderCallback vtable not found" + passesEnd, p},
      {"OverlapPasses=1\r\n", L"--drop-class hpl::cGui", passes + "cGui vtable not found" + passesEnd, p},
      {"OverlapPasses=1\r\n", L"--patch-byte 0x4154B6=0x00",
       passes + "the renderer's Setup does not match this build's code at RVA 0x4154B0" + passesEnd, p},
      {"OverlapPasses=1\r\n", L"--patch-byte 0x338955=0x00",
       passes + "the GUI queue's push or clear does not match this build's code" + passesEnd, p},
      {"OverlapPasses=1\r\n", L"--patch-byte 0x33FA31=0x00",
       passes + "the GUI queue's push or clear does not match this build's code" + passesEnd, p},
      {"OverlapPasses=1\r\n", L"--patch-byte 0x36E1A6=0x00",
       keepWhole + "the effect renderer's handle lookup does not match this build's code at RVA 0x36E1A0)", pp},
      {cullingKeys, L"--patch-byte 0x3CD691=0x00",
       culling + "UpdateContainer does not match this build's code at RVA 0x3CD690" + cullingEnd, pp},
      {cullingKeys, L"--drop-class hpl::cRenderableContainer_HashTree",
       culling + "container vtable missing for hpl::cRenderableContainer_HashTree" + cullingEnd, pp},
      {cullingKeys, L"--drop-class hpl::cRenderableContainer_Manager",
       culling + "cRenderableContainer_Manager vtables not found" + cullingEnd, pp},
      {cullingKeys, L"--redirect-manager-update 1",
       culling + "the container manager's update or moved-object slot is not this build's (or another mod redirects "
                 "it)" + cullingEnd,
       pp},
      {postKeys, L"--patch-byte 0x3C5487=0x00",
       post + "the camera's frustum getter does not match this build's code at RVA 0x3C5480)", cpp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.arguments.begin(), c.arguments.end()));
    Install(c.keys, c.arguments);
    EXPECT_TRUE(HasLine(log_, c.warning)) << Log();
    // Checked beside the warning, so that a refusal which also took down a lower level would fail.
    EXPECT_TRUE(HasLine(log_, std::string(kInstallLine) + c.overlap)) << Log();
  }
}

}  // namespace
}  // namespace tamrisk::testing

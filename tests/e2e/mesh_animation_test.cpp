// Animated meshes in the stand-in game while culling overlaps the next tick:
// the skeleton-job check and the palettes built at the release keep what a
// frame reads whole; each switch off brings its fault back; a thread inside the
// check while it is patched; and every changed site refuses with its reason.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/game_folder.h"

namespace tamrisk::testing {
namespace {

const char kCheckLine[] =
    "[INFO] Mesh animation: an entity drawn in the previous render frame gets its skeleton update too (culling "
    "overlaps the tick that checks)";
const char kPalettesLine[] =
    "[INFO] Mesh animation: palettes of the entities a tick animated are built at the frame's release, from the "
    "bones as the tick left them (culling overlaps the next tick)";
const char kCullingWarn[] = "[WARN] Render thread: culling does not overlap the next frame (";
const char kCullingWarnEnd[] = "); the passes still do";

// Sum over the report lines starting with prefix of the number the pattern's
// group matches.
double SumOf(const std::vector<std::string>& log, const std::string& prefix, const std::string& pattern) {
  double sum = 0;
  const std::regex number(pattern);
  for (const std::string& line : log) {
    if (line.rfind(prefix, 0) != 0) continue;
    std::smatch m;
    if (std::regex_search(line, m, number)) sum += std::atof(m[1].str().c_str());
  }
  return sum;
}

class MeshAnimationInGame : public ::testing::Test {
 protected:
  MeshAnimationInGame() {
    game_.InstallGame();
    game_.InstallPlugin();
  }
  // Frames as fast as they go, a tick every ~4 ms: ticks start while a frame
  // released at its container update is still culling.
  void Play(const std::string& keys) {
    game_.WriteFile(L"Tamrisk.ini", "[Probe]\r\nReportIntervalSeconds=1\r\nAnimation=1\r\n[RenderThread]\r\nEnabled=1\r\n"
                                    "OverlapCulling=1\r\n" + keys);
    run_ = game_.Run(L"--window 1 --startup-ms 600 --linger-ms 300 --seconds 2.5 --rate 240 --limit-fps 0 "
                     L"--meshes 6 --mesh-cases 1",
                     120000);
    ASSERT_TRUE(run_.finished) << run_.output;
    ASSERT_EQ(run_.exitCode, 0u) << run_.output;
    log_ = game_.LogMessages();
  }
  void Install(const std::string& keys, const std::wstring& arguments) {
    game_.WriteFile(L"Tamrisk.ini", "[Probe]\r\nAnimation=1\r\n[RenderThread]\r\nEnabled=1\r\nOverlapCulling=1\r\n" + keys);
    run_ = game_.Run(L"--seconds 0 --startup-ms 600 " + arguments, 60000);
    ASSERT_TRUE(run_.finished) << run_.output;
    ASSERT_EQ(run_.exitCode, 0u) << run_.output;
    log_ = game_.LogMessages();
  }
  double Field(const std::string& key) const { return SummaryField(run_, key); }
  // The number before label.
  double Report(const std::string& prefix, const std::string& label) const {
    return SumOf(log_, prefix, "([0-9]+)" + label);
  }
  std::string Log() const { return JoinLines(log_) + run_.output; }
  bool Has(const std::string& line) const { return HasLine(log_, line); }
  bool Contains(const std::string& text) const { return CountContaining(log_, text) > 0; }
  void ExpectCases(int previous, int wrapPrevious) const {
    EXPECT_EQ(Field("current"), 1) << Log();
    EXPECT_EQ(Field("previous"), previous) << Log();
    EXPECT_EQ(Field("two_back"), 0) << Log();
    EXPECT_EQ(Field("ahead"), 0) << Log();
    EXPECT_EQ(Field("no_submesh"), 0) << Log();
    EXPECT_EQ(Field("wrap_current"), 1) << Log();
    EXPECT_EQ(Field("wrap_previous"), wrapPrevious) << Log();
    EXPECT_EQ(Field("wrap_two_back"), 0) << Log();
  }

  GameFolder game_;
  GameRun run_;
  std::vector<std::string> log_;
};

const char kMeshLine[] = "[INFO]   mesh animation: ";
const char kPaletteReport[] = "[INFO]   bone palettes: ";

TEST_F(MeshAnimationInGame, BothFixesKeepOverlappedFramesWhole) {
  Play("");
  EXPECT_TRUE(Has(kCheckLine)) << Log();
  EXPECT_TRUE(Has(kPalettesLine)) << Log();
  EXPECT_TRUE(Contains("; culling, passes and present overlap the next frame")) << Log();
  EXPECT_TRUE(Contains(" | check patched")) << Log();
  EXPECT_FALSE(Contains(" | render side only, as the game does")) << Log();
  EXPECT_GT(Report(kMeshLine, " checks"), 0) << Log();
  EXPECT_GT(Report(kPaletteReport, " at releases"), 0) << Log();
  EXPECT_GT(Report(kPaletteReport, " render-side reads from them"), 0) << Log();
  EXPECT_GT(Report(kPaletteReport, " of those where the live one had moved on"), 0) << Log();
  EXPECT_GT(Report(kPaletteReport, " left to the main thread's"), 0) << Log();
  // Culling overlapped ticks, yet nothing read torn, moved or freed.
  EXPECT_GT(Field("mesh_frames"), 60) << Log();
  EXPECT_EQ(Field("torn_palettes"), 0) << Log();
  EXPECT_EQ(Field("moved_matrices_read"), 0) << Log();
  EXPECT_EQ(Field("denied_entities"), 0) << Log();
  EXPECT_GT(Field("mesh_deleted"), 0) << Log();
  EXPECT_EQ(Field("dead_built"), 0) << Log();
  EXPECT_EQ(Field("unpinned_not_live"), 0) << Log();
  EXPECT_EQ(Field("main_repeat_builds"), 0) << Log();  // the entity animated twice is built once
  EXPECT_LT(Field("frame_counter"), 0xFFFFFFD8u) << "the counter did not wrap\n" << Log();
  ExpectCases(1, 1);
}

TEST_F(MeshAnimationInGame, PalettesOnTheRenderSideTearAndMove) {
  Play("MainThreadPalettes=0\r\n");
  EXPECT_TRUE(Has("[WARN] Render thread: bone palettes built by culling beside the next tick (MainThreadPalettes = "
                  "false): animated meshes can show a T-pose for a frame"))
      << Log();
  EXPECT_TRUE(Has(kCheckLine)) << Log();
  EXPECT_FALSE(Has(kPalettesLine)) << Log();
  EXPECT_TRUE(Contains(" | render side only, as the game does")) << Log();
  EXPECT_GT(Field("torn_palettes"), 0) << Log();
  EXPECT_GT(Field("moved_matrices_read"), 0) << Log();
  EXPECT_GT(Report(kPaletteReport, " rebuilt"), 0) << Log();
  EXPECT_EQ(Field("denied_entities"), 0) << Log();
}

TEST_F(MeshAnimationInGame, TheGameCheckDeniesVisibleEntities) {
  Play("PatchAnimationCheck=0\r\n");
  EXPECT_TRUE(Has("[WARN] Render thread: cMeshEntity's skeleton-job check left as it is (PatchAnimationCheck = "
                  "false): characters on screen miss animation updates"))
      << Log();
  EXPECT_FALSE(Has(kCheckLine)) << Log();
  EXPECT_TRUE(Has(kPalettesLine)) << Log();
  EXPECT_TRUE(Contains(" | check as the game has it")) << Log();
  EXPECT_GT(Field("denied_entities"), 0) << Log();
  EXPECT_GT(SumOf(log_, kMeshLine, "only in the previous one ([0-9]+)"), 0) << Log();
  EXPECT_EQ(Field("torn_palettes"), 0) << Log();
  ExpectCases(0, 0);
}

// A thread runs the update over many undrawn sub-meshes while the check is
// patched: the patch waits for it to leave the loop, or refuses.
TEST_F(MeshAnimationInGame, AThreadInsideTheCheckNeverSeesHalfAPatch) {
  Install("", L"--mesh-spin 200");
  const bool patched = Has(kCheckLine);
  const bool refused =
      Has(std::string(kCullingWarn) + "cMeshEntity's skeleton-job check: a thread was inside it at each of 200 tries "
                                      "to patch it" + kCullingWarnEnd);
  EXPECT_TRUE(patched != refused) << Log();
  EXPECT_GT(Field("spin_updates"), 0) << Log();
  EXPECT_EQ(Field("spin_wrong"), 0) << Log();
}

// The census puts its thunks in every slot of hpl::cSubMeshEntity's vtable
// first: the slot checks look through them.
TEST_F(MeshAnimationInGame, CensusThunksInTheVtableAreLookedThrough) {
  game_.WriteFile(L"Tamrisk.ini",
                  "[Census]\r\nEnabled=1\r\n[RenderThread]\r\nEnabled=1\r\nOverlapCulling=1\r\n");
  run_ = game_.Run(L"--seconds 0 --startup-ms 600", 60000);
  ASSERT_TRUE(run_.finished) << run_.output;
  log_ = game_.LogMessages();
  EXPECT_TRUE(Contains("[INFO] Census installed: ")) << Log();
  EXPECT_TRUE(Has(kPalettesLine)) << Log();
  EXPECT_FALSE(Contains("culling does not overlap")) << Log();
}

TEST_F(MeshAnimationInGame, EveryChangedSiteRefusesWithItsReason) {
  const std::string culling = kCullingWarn;
  const std::string end = kCullingWarnEnd;
  const std::string noCheck = "PatchAnimationCheck=0\r\n";
  struct Case {
    std::string keys;
    std::wstring arguments;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", L"--patch-byte 0x334EB3=0x00 --patch-byte 0x334742=0x00",
       {culling + "cMeshEntity's skeleton-job check does not match this build's code at RVA 0x334EA9" + end,
        "[ERROR] Mesh animation probe not installed: cMeshEntity's update does not match this build's code at RVA "
        "0x334730"}},
      {"", L"--patch-byte 0x334F13=0x00",
       {culling + "cMeshEntity's skeleton-job check does not match this build's code at RVA 0x334EA9" + end}},
      {noCheck, L"--patch-byte 0x32AAFF=0x00 --patch-byte 0x334417=0x00",
       {culling + "the world's post-animation step does not match this build's code at RVA 0x32AAF0" + end,
        "[WARN] Mesh animation probe: palettes not counted (cMeshEntity's palette builder does not read the transform "
        "count at RVA 0x35DD60)"}},
      {noCheck, L"--patch-byte 0x4460A3=0x70",
       {culling + "cSubMeshEntity::GetModelMatrix does not match this build's code at RVA 0x4460A0" + end}},
      {noCheck, L"--patch-byte 0x4460A5=0x00",
       {culling + "cSubMeshEntity::GetModelMatrix does not go to GetWorldMatrix at RVA 0x35DD70" + end}},
      {noCheck, L"--patch-byte 0x84A3E8=0x00",
       {culling + "hpl::cSubMeshEntity's vtable does not match this build at RVA 0x84A3A0" + end}},
      {noCheck, L"--patch-byte 0x33440C=0x00",
       {culling + "cMeshEntity's palette builder does not match this build's code at RVA 0x334400" + end}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.arguments.begin(), c.arguments.end()));
    Install(c.keys, c.arguments);
    for (const std::string& line : c.lines) EXPECT_TRUE(Has(line)) << line << "\n" << Log();
    EXPECT_FALSE(Has(kPalettesLine)) << Log();
  }
}

}  // namespace
}  // namespace tamrisk::testing

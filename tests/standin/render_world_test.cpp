// The stand-in's render world without a plugin: each frame culls its
// containers, draws the visible renderables, the effects and the GUI queue;
// --mutate changes what frames read in each tick, which a frame that waits
// for nothing (--naive-overlap) catches as faults, and a serial frame never.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "tests/standin/game_paths.h"
#include "tests/standin/game_process.h"
#include "tests/standin/rtti_catalogue.h"

namespace standin_test {
namespace {

const char* const kFaults[] = {"faults_dead", "faults_torn", "faults_frustum", "faults_order", "faults_tick_state"};

GameRun RunClean(std::vector<std::wstring> args) {
  GameRun run = RunGame(GameExe(), args);
  EXPECT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_FALSE(run.summary.empty()) << run.output;
  return run;
}

void ExpectNoFaults(const GameRun& run) {
  for (const char* fault : kFaults) EXPECT_EQ(run.Count(fault), 0) << fault;
}

TEST(RenderWorld, EveryFrameRunsTheRenderPaths) {
  struct Case {
    std::vector<std::wstring> args;
    long long worlds;
    bool glow;
    bool outlines;
  };
  const Case table[] = {
      {{}, 1, false, false},
      {{L"--glow", L"6", L"--outlines-every", L"2"}, 1, true, true},
      {{L"--worlds", L"2", L"--cameras", L"5", L"--viewport-list", L"1"}, 2, false, false},
      {{L"--redirect-manager-update", L"1"}, 1, false, false},
  };
  for (const Case& c : table) {
    std::vector<std::wstring> args = c.args;
    args.insert(args.end(), {L"--frames", L"20"});
    const GameRun run = RunClean(args);
    SCOPED_TRACE(run.output);
    EXPECT_EQ(run.Count("frames"), 20);
    EXPECT_EQ(run.Count("container_updates"), 20 * c.worlds);
    EXPECT_GT(run.Count("objects_drawn"), 0);
    EXPECT_GT(run.Count("gui_cmds"), 0);
    EXPECT_GT(run.Count("effect_steps"), 0);
    EXPECT_EQ(run.Count("glow_drawn") > 0, c.glow);
    EXPECT_EQ(run.Count("outlines") > 0, c.outlines);
    EXPECT_EQ(run.Count("mutations"), 0);
    EXPECT_EQ(run.Count("naive_frames"), 0);
    ExpectNoFaults(run);
  }
}

TEST(RenderWorld, MutationsOfASerialGameFindNoFaults) {
  const GameRun run = RunClean({L"--mutate", L"20", L"--glow", L"8", L"--outlines-every", L"3", L"--seconds", L"1"});
  SCOPED_TRACE(run.output);
  EXPECT_GT(run.Count("mutations"), 0);
  EXPECT_GT(run.Count("moves_applied"), 0);
  EXPECT_GT(run.Count("deletions"), 0);
  EXPECT_GT(run.Count("queries"), 0);
  EXPECT_GT(run.Count("glow_drawn"), 0);
  ExpectNoFaults(run);
}

TEST(RenderWorld, AFrameThatOverlapsTheTickUnguardedFindsFaults) {
  const GameRun run =
      RunClean({L"--mutate", L"20", L"--glow", L"8", L"--naive-overlap", L"1", L"--seconds", L"1.5"});
  SCOPED_TRACE(run.output);
  EXPECT_GT(run.Count("naive_frames"), 0);
  // Each such frame waits for a whole tick inside its culling and inside an
  // effect object's step, and every mutating tick asks for a new frustum.
  EXPECT_GT(run.Count("faults_frustum"), 0);
  EXPECT_GT(run.Count("faults_tick_state"), 0);
  EXPECT_GT(run.Count("faults_dead") + run.Count("faults_torn"), 0);
  // Moves are applied as they are made; nothing holds them back.
  EXPECT_EQ(run.Count("faults_order"), 0);

}

TEST(RenderWorld, ManagerUpdateSlotCanBeRedirected) {
  const auto pe = PeFile::Load(GameExe());
  ASSERT_TRUE(pe.has_value());
  std::uint32_t slot20 = 0;
  for (const FoundVtable& v : FindVtables(*pe))
    if (v.typeName == ".?AVcRenderableContainer_Manager@hpl@@" && v.offset == 0) slot20 = v.rva + 20 * 8;
  ASSERT_NE(slot20, 0u);
  const std::wstring dump = L"0x" + [&] {
    wchar_t text[16];
    swprintf(text, 16, L"%X", slot20);
    return std::wstring(text);
  }() + L":8";
  for (const bool redirect : {false, true}) {
    const GameRun run = RunClean({L"--redirect-manager-update", redirect ? L"1" : L"0", L"--dump", dump, L"--frames", L"3"});
    ASSERT_EQ(run.dumps.size(), 1u) << run.output;
    const bool original = run.dumps[0].find(": 70 11 3D 40 01 00 00 00") != std::string::npos;
    EXPECT_EQ(original, !redirect) << run.dumps[0];
    EXPECT_EQ(run.Count("container_updates"), 3);
  }
}

TEST(RenderWorld, NewClassesCanBeDropped) {
  for (const wchar_t* name : {L"hpl::cRenderableContainer_Manager", L"hpl::cRenderableContainer_HashTree",
                              L"cLuxDebugRenderCallback", L"hpl::cGui", L"hpl::iTexture", L"hpl::cBeam"}) {
    SCOPED_TRACE(std::string(name, name + wcslen(name)));
    const GameRun run = RunClean({L"--drop-class", name, L"--frames", L"3"});
    EXPECT_EQ(run.Count("frames"), 3);
  }
}

}  // namespace
}  // namespace standin_test

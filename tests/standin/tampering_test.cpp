// Tampering options: another mod's jump over a site's start keeps the game
// working through that mod's detour, and a changed byte shows in the code.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/standin/game_paths.h"
#include "tests/standin/game_process.h"

namespace standin_test {
namespace {

// The bytes of "dump 0xRVA: XX XX ..." as numbers.
std::vector<int> DumpBytes(const std::string& line) {
  // A line without a colon gives an empty vector, which the callers' size or content checks then
  // report as a failure. Starting after the colon keeps the hex digits of the RVA out of the
  // result.
  std::vector<int> out;
  const size_t colon = line.find(':');
  if (colon == std::string::npos) return out;
  unsigned value = 0;
  int consumed = 0;
  // The blank in the format skips the space before each pair, %2x reads at most two digits, and %n
  // stores how many characters that took without adding to sscanf's return value, so 1 means one
  // byte was read. For " 48 8B" each pass moves on by 3. The end of the text or a character that
  // is not a hex digit ends the loop.
  for (const char* at = line.c_str() + colon + 1; std::sscanf(at, " %2x%n", &value, &consumed) == 1; at += consumed)
    out.push_back(static_cast<int>(value));
  return out;
}

TEST(Tampering, ForeignJumpOverASiteChainsToTheGamesCode) {
  struct Case {
    const wchar_t* hook;
    const wchar_t* dump;
    std::vector<int> head;  // the jump's opcode bytes
    size_t intactFrom;       // the site's bytes are unchanged from here on
    std::vector<int> original;
    long long callsPerFrame;  // calls through the detour in each drawn frame; 0: not fixed
  };
  // In these tables -1 marks a byte that is not compared. The first entry belongs to the address
  // each case dumps, so an index here is also an offset into the site.
  const std::vector<int> beginZone = {0x48, 0x8B, 0xC4, 0x44, 0x89, 0x40, 0x18, 0x55, 0x53, 0x56, 0x48, 0x8D, 0x68, 0xA1, 0x48, 0x81};
  const std::vector<int> endZone = {0x48, 0x83, 0xEC, 0x48, 0x48, 0x83, 0x3D, -1, -1, -1, -1, 0x00, 0x0F, 0x84, -1, -1};
  const std::vector<int> wantUpdate = {0x48, 0x89, 0x5C, 0x24, 0x08, 0x48, 0x89, 0x6C, 0x24, 0x10, 0x48, 0x89, 0x74, 0x24, 0x18, 0x57};
  const std::vector<int> renderAll = {0x48, 0x8B, 0xC4, 0x53, 0x48, 0x83, 0xEC, 0x60, 0xFF, 0x05, -1, -1, -1, -1, 0x48, 0x89};
  const std::vector<int> dispatch = {0x48, 0x8B, 0xC4, 0x48, 0x89, 0x58, 0x18, 0x48, 0x89, 0x48, 0x08, 0x55, 0x56, 0x57, 0x41, 0x54};
  // This jump takes its target from the eight bytes right behind it, so it covers 6 + 8 = 14
  // bytes, while the e9 form covers 1 + 4 = 5. Only the fixed bytes are listed as head; the target
  // is not compared.
  const std::vector<int> ff25 = {0xFF, 0x25, 0, 0, 0, 0};
  const Case table[] = {
      {L"BeginZone:e9", L"0x309A40:16", {0xE9}, 5, beginZone, 0},
      {L"BeginZone:ff25", L"0x309A40:16", ff25, 14, beginZone, 0},
      {L"EndZone:e9", L"0x309960:16", {0xE9}, 5, endZone, 0},
      {L"EndZone:ff25", L"0x309960:16", ff25, 14, endZone, 0},
      {L"WantUpdate:e9", L"0x555600:16", {0xE9}, 5, wantUpdate, 0},
      {L"WantUpdate:ff25", L"0x555600:16", ff25, 14, wantUpdate, 0},
      {L"RenderAll:e9", L"0x424B20:16", {0xE9}, 5, renderAll, 1},
      {L"RenderAll:ff25", L"0x424B20:16", ff25, 14, renderAll, 1},
      {L"UpdaterDispatch:e9", L"0x39E900:16", {0xE9}, 5, dispatch, 2},  // OnDraw and PostRender
      {L"UpdaterDispatch:ff25", L"0x39E900:16", ff25, 14, dispatch, 2},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(testing::Message() << c.hook);
    // The dump covers the same site as the hook, and the profiler is switched on because the zone
    // count is checked below for every case.
    const GameRun run = RunGame(GameExe(), {L"--foreign-hook", c.hook, L"--dump", c.dump, L"--frames", L"20", L"--profiler", L"1"});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_GT(run.Count("foreign_calls"), 0);
    // With 20 frames this expects 20 detour calls for RenderAll and 40 for UpdaterDispatch. The
    // other sites only have to be reached at least once.
    if (c.callsPerFrame > 0) {
      EXPECT_EQ(run.Count("foreign_calls"), c.callsPerFrame * run.Count("frames"));
    }
    EXPECT_GT(run.Count("ticks"), 0);
    EXPECT_EQ(run.Count("frames"), 20);
    EXPECT_EQ(run.Count("presents"), 20) << "the loop goes on past the hooked function";
    EXPECT_EQ(run.Count("bad_arguments"), 0) << "the detour and its trampoline pass the arguments on";
    EXPECT_GT(run.Count("profiler_zones"), 0) << "the zone functions still reach the engine's profiler";
    ASSERT_EQ(run.dumps.size(), 1u);
    const std::vector<int> bytes = DumpBytes(run.dumps[0]);
    // The loops below index up to byte 15, so a shorter dump has to end the test here.
    ASSERT_EQ(bytes.size(), 16u);
    for (size_t i = 0; i < c.head.size(); ++i) EXPECT_EQ(bytes[i], c.head[i]) << "byte " << i;
    // For BeginZone the e9 case compares bytes 5 to 15 and the ff25 case only 14 and 15. The bytes
    // between head and intactFrom go unchecked, as they hold the jump's target.
    for (size_t i = c.intactFrom; i < bytes.size(); ++i) {
      if (c.original[i] >= 0) {
        EXPECT_EQ(bytes[i], c.original[i]) << "byte " << i;
      }
    }
  }
}

TEST(Tampering, ChangedByteShowsInTheCode) {
  // lea rbp, [rax-5Eh] instead of [rax-5Fh]: another build, still runnable.
  const GameRun run = RunGame(GameExe(), {L"--patch-byte", L"0x309A4D=0xA2", L"--dump", L"0x309A4A:4", L"--seconds", L"0.2"});
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  ASSERT_EQ(run.dumps.size(), 1u);
  // The dump starts at 0x309A4A, so the patched address 0x309A4D is its fourth byte; the first
  // three must still match beginZone from index 10 on.
  EXPECT_EQ(DumpBytes(run.dumps[0]), (std::vector<int>{0x48, 0x8D, 0x68, 0xA2}));
}

TEST(Tampering, ArgumentMixedUpInRenderAllShowsAsBadArguments) {
  // movaps xmm1, xmm7 instead of xmm1, xmm6: the body gets the alpha as its frame time.
  const GameRun run = RunGame(GameExe(), {L"--patch-byte", L"0x424B4E=0xCF", L"--frames", L"10"});
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  // One count for each of the 10 frames, as RenderAll runs once per drawn frame. The mix-up is
  // only counted, so the run still exits with 0.
  EXPECT_EQ(run.Count("bad_arguments"), 10);
}

TEST(Tampering, RefusesWhatCannotBeApplied) {
  const struct {
    const wchar_t* option;
    const wchar_t* value;
  } cases[] = {{L"--hide-export", L"SDL2.dll:SDL_NoSuchFunction"},
               {L"--hide-export", L"NoSuchModule.dll:SDL_GetError"},
               {L"--drop-export", L"SDL_NoSuchFunction"},
               {L"--rtss", L"broken"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.option << " " << c.value);
    // The frame limit lets the run end soon even if an option is wrongly accepted; the exit code
    // then shows it.
    const GameRun run = RunGame(GameExe(), {c.option, c.value, L"--frames", L"1"});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 2u) << run.output;
    // A refused option has to stop the game before it prints its summary, so exit code 2 alone is
    // not enough.
    EXPECT_TRUE(run.summary.empty());
  }
}

TEST(Tampering, UntouchedGameRunsNoForeignCode) {
  const GameRun run = RunGame(GameExe(), {L"--seconds", L"0.2"});
  ASSERT_TRUE(run.finished);
  // This baseline ties the foreign calls counted in the hook test to the --foreign-hook option.
  EXPECT_EQ(run.Count("foreign_calls"), 0);
}

}  // namespace
}  // namespace standin_test

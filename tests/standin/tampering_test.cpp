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
  std::vector<int> out;
  const size_t colon = line.find(':');
  if (colon == std::string::npos) return out;
  unsigned value = 0;
  int consumed = 0;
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
  };
  const std::vector<int> beginZone = {0x48, 0x8B, 0xC4, 0x44, 0x89, 0x40, 0x18, 0x55, 0x53, 0x56, 0x48, 0x8D, 0x68, 0xA1, 0x48, 0x81};
  const std::vector<int> endZone = {0x48, 0x83, 0xEC, 0x48, 0x48, 0x83, 0x3D, -1, -1, -1, -1, 0x00, 0x0F, 0x84, -1, -1};
  const std::vector<int> wantUpdate = {0x48, 0x89, 0x5C, 0x24, 0x08, 0x48, 0x89, 0x6C, 0x24, 0x10, 0x48, 0x89, 0x74, 0x24, 0x18, 0x57};
  const Case table[] = {
      {L"BeginZone:e9", L"0x309A40:16", {0xE9}, 5, beginZone},
      {L"BeginZone:ff25", L"0x309A40:16", {0xFF, 0x25, 0, 0, 0, 0}, 14, beginZone},
      {L"EndZone:e9", L"0x309960:16", {0xE9}, 5, endZone},
      {L"EndZone:ff25", L"0x309960:16", {0xFF, 0x25, 0, 0, 0, 0}, 14, endZone},
      {L"WantUpdate:e9", L"0x555600:16", {0xE9}, 5, wantUpdate},
      {L"WantUpdate:ff25", L"0x555600:16", {0xFF, 0x25, 0, 0, 0, 0}, 14, wantUpdate},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(testing::Message() << c.hook);
    const GameRun run = RunGame(GameExe(), {L"--foreign-hook", c.hook, L"--dump", c.dump, L"--seconds", L"0.4", L"--profiler", L"1"});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_GT(run.Count("foreign_calls"), 0);
    EXPECT_GT(run.Count("ticks"), 0);
    EXPECT_GT(run.Count("frames"), 0);
    EXPECT_GT(run.Count("profiler_zones"), 0) << "the zone functions still reach the engine's profiler";
    ASSERT_EQ(run.dumps.size(), 1u);
    const std::vector<int> bytes = DumpBytes(run.dumps[0]);
    ASSERT_EQ(bytes.size(), 16u);
    for (size_t i = 0; i < c.head.size(); ++i) EXPECT_EQ(bytes[i], c.head[i]) << "byte " << i;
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
  EXPECT_EQ(DumpBytes(run.dumps[0]), (std::vector<int>{0x48, 0x8D, 0x68, 0xA2}));
}

TEST(Tampering, UntouchedGameRunsNoForeignCode) {
  const GameRun run = RunGame(GameExe(), {L"--seconds", L"0.2"});
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.Count("foreign_calls"), 0);
}

}  // namespace
}  // namespace standin_test

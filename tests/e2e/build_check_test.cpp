// The build check inside the stand-in game: the supported build passes, another
// mod's jump over WantUpdate is tolerated, and any other change to the engine
// loop's code refuses every hook.
#include <gtest/gtest.h>

#include "tests/e2e/game_folder.h"

namespace tamrisk::testing {
namespace {

const char kRefusal[] = "[ERROR] Not the supported game build (GOG 57301760292462330): ";
const char kRunsUnmodified[] = ". No hooks installed; the game runs unmodified";
const char kBuildAccepted[] = "[INFO] Game build: GOG 57301760292462330 (the engine loop matches)";

struct Case {
  const wchar_t* tampering;
  const char* reason;  // empty: the build is accepted
};

TEST(BuildCheck, AcceptsTheSupportedBuildAndRefusesEveryOtherEngineLoop) {
  const Case cases[] = {
      {L"", ""},
      {L"--foreign-hook WantUpdate:e9", ""},
      {L"--foreign-hook WantUpdate:ff25", "logic timer WantUpdate signature mismatch at RVA 0x555600"},
      {L"--patch-byte 0x555614=0x90", "logic timer WantUpdate signature mismatch at RVA 0x555600"},
      {L"--patch-byte 0x39CCF5=0x90", "cEngine::Run pass start does not match at RVA 0x39CCEF"},
      // The engine loop would no longer reach WantUpdate, so the game only loads.
      {L"--patch-byte 0x39CD00=0xFD --startup-ms 1500 --seconds 0",
       "cEngine::Run's first WantUpdate call does not go to RVA 0x555600"},
  };
  GameFolder game;
  game.InstallGame();
  game.InstallPlugin();
  for (const Case& c : cases) {
    const std::wstring tampering = c.tampering;
    SCOPED_TRACE(std::string(tampering.begin(), tampering.end()));
    const GameRun run = game.Run(L"--seconds 1.5 " + tampering);
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    const auto log = game.LogMessages();
    ASSERT_FALSE(log.empty());
    if (*c.reason == '\0') {
      EXPECT_TRUE(HasLine(log, kBuildAccepted));
      EXPECT_TRUE(HasLine(log, "[INFO] Hooks live"));
    } else {
      EXPECT_EQ(log.back(), kRefusal + std::string(c.reason) + kRunsUnmodified);
      EXPECT_FALSE(HasLine(log, kBuildAccepted));
    }
  }
}

}  // namespace
}  // namespace tamrisk::testing

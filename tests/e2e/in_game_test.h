#pragma once
// A test with a game folder of its own, the stand-in game and the plugin
// installed: one run at a time, its output and the plugin's log kept for the checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/game_folder.h"

namespace tamrisk::testing {

class InGameTest : public ::testing::Test {
 protected:
  InGameTest() {
    game_.InstallGame();
    game_.InstallPlugin();
  }
  // Writes the INI, runs the game (at most two minutes) and reads the log.
  void RunGame(const std::string& ini, const std::wstring& arguments) {
    game_.WriteFile(L"Tamrisk.ini", ini);
    run_ = game_.Run(arguments, 120000);
    EXPECT_TRUE(run_.finished) << run_.output;
    EXPECT_EQ(run_.exitCode, 0u) << run_.output;
    log_ = game_.LogMessages();
  }
  std::string Log() const { return JoinLines(log_); }
  double Field(const std::string& key) const { return SummaryField(run_, key); }

  GameFolder game_;
  GameRun run_;
  std::vector<std::string> log_;
};

}  // namespace tamrisk::testing

// Session recordings inside the stand-in game: F11 and automatic recordings
// with the files they leave, the failure routes, save redirection, the F11
// thread's rules, LimitFPS and the install refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/e2e/game_folder.h"

namespace tamrisk::testing {
namespace {

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

class SessionInGame : public ::testing::Test {
 protected:
  SessionInGame() {
    game_.InstallGame();
    game_.InstallPlugin();
  }
  std::string Base(const char* name = "run1") const { return Narrow(game_.Path()) + "\\" + name; }
  void Run(const std::string& session, const std::wstring& arguments, DWORD timeoutMs = 120000) {
    game_.WriteFile(L"Tamrisk.ini", "[Probe]\r\nReportIntervalSeconds=1\r\n[Session]\r\n" + session);
    run_ = game_.Run(L"--startup-ms 300 " + arguments, timeoutMs);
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

TEST_F(SessionInGame, InstallRefusalsNameTheirReason) {
  struct Case {
    std::string session;
    std::wstring arguments;
    std::string line;
  };
  const std::string base = Base();
  const Case cases[] = {
      {"Mode=record\r\n", L"", "[ERROR] Session disabled: [Session] Recording is not set"},
      {"Mode=playback\r\nRecording=" + base + "\r\n", L"",
       "[ERROR] Session disabled: recording not found: " + base + ".sav / .input"},
      {"Mode=record\r\nRecordFromSave=1\r\nRecording=" + base + "\r\n", L"",
       "[ERROR] Session disabled: RecordFromSave: " + base + ".sav not found"},
      {"Mode=record\r\nAutoRecordInput=W:0-1\r\nRecording=" + base + "\r\n", L"",
       "[ERROR] Session disabled: AutoRecordInput needs Mode = record and AutoLoad or RecordFromSave"},
      {"Mode=record\r\nRecording=" + base + "\r\n", L"--patch-byte 0x39DAC1=0x90",
       "[ERROR] Session disabled: cEngine::SetUpdatesPerSec signature mismatch at RVA 0x39DAC0"},
      {"Mode=record\r\nRecording=" + base + "\r\n", L"--patch-byte 0x39DAC5=0x00",
       "[ERROR] Session disabled: cEngine::SetUpdatesPerSec signature mismatch at RVA 0x39DAC0"},
      {"Mode=record\r\nRecording=" + base + "\r\n", L"--patch-byte 0x292517=0x01",
       "[ERROR] Session disabled: LoadGameFromFile signature mismatch at RVA 0x292500"},
      {"Mode=record\r\nRecording=" + base + "\r\n", L"--patch-byte 0x292500=0xC3",
       "[ERROR] Session disabled: LoadGameFromFile signature mismatch at RVA 0x292500"},
      {"Mode=record\r\nRecording=" + base + "\r\n", L"--patch-byte 0x29BEE0=0xC3",
       "[ERROR] Session disabled: SaveGameToFile signature mismatch at RVA 0x29BEE0"},
      {"Mode=record\r\nRecording=" + base + "\r\n", L"--patch-byte 0x077240=0xC3",
       "[ERROR] Session disabled: wstring assign signature mismatch at RVA 0x077240"},
      {"Mode=record\r\nRecording=" + base + "\r\n[Probe]\r\nZones=0\r\n", L"",
       "[ERROR] Session needs the zone profiler and the engine state"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Run(c.session, L"--seconds 0.5 " + c.arguments);
    EXPECT_TRUE(HasLine(log_, c.line)) << Log();
  }
}

}  // namespace
}  // namespace tamrisk::testing

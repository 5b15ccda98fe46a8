// RivaTuner's line in every report window, with no RTSS mapping, with a
// server that hooks the game, and with a header whose entries lie past the
// mapping; and the DXGI module hint of a plugin that presents through GL.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/game_folder.h"

namespace tamrisk::testing {
namespace {

const char kIni[] = "[Probe]\r\nReportIntervalSeconds=1\r\n";

std::vector<std::string> RtssLines(const std::vector<std::string>& log) {
  std::vector<std::string> lines;
  for (const std::string& line : log)
    if (line.find("RTSS") != std::string::npos) lines.push_back(line);
  return lines;
}

TEST(Rtss, EveryWindowReportsTheMappingAsThisProcessSeesIt) {
  const struct {
    const wchar_t* arguments;
    const char* line;
  } cases[] = {
      {L"", "[INFO]   RTSS: not running"},
      {L" --rtss valid", "[INFO]   RTSS: hooked, API D3D11, 60.0 FPS counted, OSD frame 5 of 9"},
      // The first entry holds this process's id but ends past the mapping.
      {L" --rtss past", "[INFO]   RTSS: running, this process not hooked (yet)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    GameFolder game;
    game.InstallGame();
    game.InstallPlugin();
    game.WriteFile(L"Tamrisk.ini", kIni);
    const GameRun run = game.Run(L"--seconds 1.5 --linger-ms 1200" + std::wstring(c.arguments));
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_GT(SummaryField(run, "frames"), 0) << run.output;

    const auto log = game.LogMessages();
    const std::vector<std::string> rtss = RtssLines(log);
    ASSERT_GE(rtss.size(), 2u) << "one line per window";
    for (const std::string& line : rtss) EXPECT_EQ(line, c.line);
    EXPECT_TRUE(HasLine(log, "[INFO] DXGI modules (present path hint): dxgi.dll absent, d3d11.dll absent, "
                             "d3d12.dll absent"));
  }
}

}  // namespace
}  // namespace tamrisk::testing

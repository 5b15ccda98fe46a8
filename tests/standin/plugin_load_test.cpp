// The stand-in loads the *.asi files beside it before its loop, and a
// plugin's never-ending thread does not keep it from exiting.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>

#include "tests/standin/game_paths.h"
#include "tests/standin/game_process.h"

namespace standin_test {
namespace {

// A fresh folder with the game, its SDL2.dll and the given extra files.
class GameFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    folder_ = std::wstring(temp) + L"standin-plugin-test-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder_.c_str(), nullptr);
    Copy(GameExe(), L"amnesiathebunker.exe");
    Copy(GameDir() + L"/SDL2.dll", L"SDL2.dll");
  }
  void TearDown() override {
    for (const std::wstring& file : files_) DeleteFileW(file.c_str());
    RemoveDirectoryW(folder_.c_str());
  }
  void Copy(const std::wstring& from, const std::wstring& name) {
    const std::wstring to = folder_ + L"\\" + name;
    ASSERT_TRUE(CopyFileW(from.c_str(), to.c_str(), FALSE)) << "copy failed, error " << GetLastError();
    files_.push_back(to);
  }
  void WriteJunk(const std::wstring& name) {
    const std::wstring path = folder_ + L"\\" + name;
    std::ofstream(std::string(path.begin(), path.end()), std::ios::binary) << "not a DLL";
    files_.push_back(path);
  }
  std::wstring Exe() const { return folder_ + L"\\amnesiathebunker.exe"; }

  std::wstring folder_;
  std::vector<std::wstring> files_;
};

TEST_F(GameFolder, RunsWithoutPlugins) {
  const GameRun run = RunGame(Exe(), {L"--seconds", L"0.3"});
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_EQ(run.Count("plugins"), 0);
}

TEST_F(GameFolder, LoadsPluginsBeforeItsLoopAndExitsDespiteTheirThreads) {
  Copy(L"" STANDIN_PROBE_PLUGIN, L"probe.asi");
  WriteJunk(L"broken.asi");
  const GameRun run = RunGame(Exe(), {L"--seconds", L"0.3"}, 30000);
  ASSERT_TRUE(run.finished) << "the game did not exit: " << run.output;
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_EQ(run.Count("plugins"), 1) << "only the loadable plugin counts";
  const size_t attached = run.output.find("probe: attached");
  ASSERT_NE(attached, std::string::npos);
  EXPECT_LT(attached, run.output.find("standin: ")) << "plugins load before the game runs";
}

}  // namespace
}  // namespace standin_test

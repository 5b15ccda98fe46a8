// The stand-in loads the *.asi files beside it before its loop, a plugin's
// never-ending thread does not keep it from exiting, and exports it hides are
// missing for the plugins.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <set>
#include <string>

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
    Copy(GameDir() + L"/glew32.dll", L"glew32.dll");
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

// Lines "probe: SDL2.dll lacks NAME" of the probe plugin, as names.
std::set<std::string> MissingForThePlugin(const std::string& output) {
  std::set<std::string> names;
  const std::string prefix = "probe: SDL2.dll lacks ";
  for (size_t at = output.find(prefix); at != std::string::npos; at = output.find(prefix, at + 1)) {
    const size_t begin = at + prefix.size();
    names.insert(output.substr(begin, output.find_first_of("\r\n", begin) - begin));
  }
  return names;
}

TEST_F(GameFolder, HiddenExportsAreMissingForPluginsButNotForTheGame) {
  Copy(L"" STANDIN_PROBE_PLUGIN, L"probe.asi");
  struct Case {
    std::vector<std::wstring> options;  // pairs of option and value
    std::set<std::string> missing;
  };
  // Names from the start, the middle and the end of the sorted export table;
  // --drop-export is the SDL2.dll short form.
  const Case table[] = {
      {{}, {}},
      {{L"--hide-export", L"SDL2.dll:SDL_GL_MakeCurrent"}, {"SDL_GL_MakeCurrent"}},
      {{L"--hide-export", L"SDL2.dll:SDL_CreateWindow", L"--hide-export", L"SDL2.dll:StandinSDL_GetSwapCount"},
       {"SDL_CreateWindow", "StandinSDL_GetSwapCount"}},
      {{L"--drop-export", L"SDL_GL_SwapWindow"}, {"SDL_GL_SwapWindow"}},
      {{L"--drop-export", L"SDL_GL_DeleteContext", L"--drop-export", L"SDL_GL_SwapWindow"},
       {"SDL_GL_DeleteContext", "SDL_GL_SwapWindow"}},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(testing::Message() << c.options.size() / 2 << " hidden");
    std::vector<std::wstring> args = {L"--frames", L"5"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const GameRun run = RunGame(Exe(), args, 30000);
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_NE(run.output.find("probe: attached"), std::string::npos);
    EXPECT_EQ(MissingForThePlugin(run.output), c.missing);
    EXPECT_EQ(run.Count("sdl_swaps"), 5) << "the game's own imports were bound before";
  }
}

}  // namespace
}  // namespace standin_test

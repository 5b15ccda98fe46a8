#include "tests/e2e/game_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/start_process.h"
#include "tests/support/win_files.h"

namespace tamrisk::testing {
namespace {

std::wstring StandinFolder() {
  const std::wstring exe = FromBuildPath(TAMRISK_STANDIN_EXE);
  return exe.substr(0, exe.find_last_of(L'\\'));
}

}  // namespace

GameFolder::GameFolder(const std::wstring& folderName) : folder_(MakeTempFolder(folderName)) {}

// A failed ASSERT_TRUE returns from this helper only; the calling test goes on unless it checks
// for a fatal failure itself.
void GameFolder::InstallGame(const std::wstring& exeName) {
  exeName_ = exeName;
  ASSERT_TRUE(CopyFileW(FromBuildPath(TAMRISK_STANDIN_EXE).c_str(), File(exeName).c_str(), FALSE));
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((StandinFolder() + L"\\*.dll").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  // FindFirstFileW has already delivered the first match, so the body runs before FindNextFileW is
  // asked for another.
  do {
    CopyFileW((StandinFolder() + L"\\" + found.cFileName).c_str(), File(found.cFileName).c_str(), FALSE);
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

void GameFolder::InstallReducedNewton() {
  const std::wstring reduced = StandinFolder() + L"\\newton_reduced\\Newton.dll";
  // The last argument, FALSE, lets the copy replace the Newton.dll that InstallGame put there.
  ASSERT_TRUE(CopyFileW(reduced.c_str(), File(L"Newton.dll").c_str(), FALSE));
}

void GameFolder::InstallPlugin(const std::wstring& fileName) {
  ASSERT_TRUE(CopyFileW(FromBuildPath(TAMRISK_PLUGIN).c_str(), File(fileName).c_str(), FALSE));
}

void GameFolder::WriteFile(const std::wstring& name, const std::string& text) const {
  ASSERT_TRUE(WriteFileBytes(File(name), text));
}

std::string GameFolder::ReadFile(const std::wstring& name) const { return ReadFileBytes(File(name)); }

bool GameFolder::Exists(const std::wstring& name) const { return FileExists(File(name)); }

std::vector<std::wstring> GameFolder::ListFiles() const {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder_ + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    // Skipping directories also drops the "." and ".." entries; the names returned carry no
    // folder.
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

GameRun GameFolder::Run(const std::wstring& arguments, DWORD timeoutMs) const {
  // A file of its own per run: a process of an earlier run that wine keeps
  // alive a moment longer may still hold the last one open.
  static int runs = 0;
  const std::wstring outputPath = File(L"game-output-" + std::to_wstring(++runs) + L".txt");
  GameRun run = RunCapturingOutput(L"\"" + File(exeName_) + L"\" " + arguments, folder_, outputPath, timeoutMs);
  EXPECT_EQ(run.startError, 0u) << "cannot start the game";
  return run;
}

std::vector<std::string> GameFolder::LogMessages(const std::wstring& logName) const {
  std::vector<std::string> messages;
  // Lines shorter than the prefix are kept whole rather than cut.
  for (const std::string& line : SplitCrLf(ReadFile(logName))) {
    // "[YYYY-MM-DD hh:mm:ss.mmm] " is 26 characters.
    messages.push_back(line.size() >= 26 ? line.substr(26) : line);
  }
  return messages;
}

// The key must start the output or follow a space or newline: looking for "live" passes over
// "watched_live=3". A match without a number after it is passed over too, and the search goes on.
double SummaryField(const GameRun& run, const std::string& key) {
  for (size_t at = run.output.find(key + "="); at != std::string::npos; at = run.output.find(key + "=", at + 1)) {
    if (at > 0 && run.output[at - 1] != ' ' && run.output[at - 1] != '\n') continue;
    const char* value = run.output.c_str() + at + key.size() + 1;
    char* end = nullptr;
    const double number = std::strtod(value, &end);
    if (end != value) return number;
  }
  return -1;
}

size_t CountContaining(const std::vector<std::string>& messages, const std::string& text) {
  size_t count = 0;
  // Adds 0 or 1 per message, so a message holding the text twice counts once.
  for (const std::string& message : messages) count += message.find(text) != std::string::npos;
  return count;
}

bool HasLine(const std::vector<std::string>& messages, const std::string& text) {
  for (const std::string& message : messages)
    if (message == text) return true;
  return false;
}

std::string FindLine(const std::vector<std::string>& messages, const std::string& prefix) {
  for (const std::string& message : messages)
    if (message.rfind(prefix, 0) == 0) return message;
  return {};
}

std::string JoinLines(const std::vector<std::string>& messages) {
  std::string text;
  for (const std::string& line : messages) text += line + "\n";
  return text;
}

}  // namespace tamrisk::testing

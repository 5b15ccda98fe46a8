#pragma once
// A game folder of its own for one end-to-end run: the stand-in executable under
// a chosen name, the plugin under a chosen name, an INI file, and the run itself.
#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/start_process.h"

namespace tamrisk::testing {

// The game's exit code, whether it ended before the time-out, and what it printed.
using GameRun = ProcessRun;

class GameFolder {
 public:
  explicit GameFolder(const std::wstring& folderName = L"game");

  const std::wstring& Path() const { return folder_; }
  std::wstring File(const std::wstring& name) const { return folder_ + L"\\" + name; }

  // Copies the stand-in game (and the DLLs beside it: SDL2.dll, Newton.dll) in as exeName.
  void InstallGame(const std::wstring& exeName = L"amnesiathebunker.exe");
  // Replaces the game's Newton.dll (copied in with the game) by the build that
  // lacks NewtonBodyAddImpulse and NewtonWorldGetFirstBody.
  void InstallReducedNewton();
  // Copies the plugin in as fileName.
  void InstallPlugin(const std::wstring& fileName = L"Tamrisk.asi");
  void WriteFile(const std::wstring& name, const std::string& text) const;
  std::string ReadFile(const std::wstring& name) const;
  bool Exists(const std::wstring& name) const;
  std::vector<std::wstring> ListFiles() const;

  // Runs the installed game with the given arguments and waits for it to end.
  GameRun Run(const std::wstring& arguments = L"--seconds 1", DWORD timeoutMs = 60000) const;

  // The plugin's log, split into lines without their "[time] " prefix.
  std::vector<std::string> LogMessages(const std::wstring& logName = L"Tamrisk.log") const;

 private:
  std::wstring folder_;
  std::wstring exeName_;
};

// True when some message equals text exactly ("[LEVEL] message").
bool HasLine(const std::vector<std::string>& messages, const std::string& text);
// The number after " key=" in the game's "standin: ..." summary line, -1 when missing.
double SummaryField(const GameRun& run, const std::string& key);
// The messages one per line, for failure output.
std::string JoinLines(const std::vector<std::string>& messages);
// The number of messages that contain the text anywhere.
size_t CountContaining(const std::vector<std::string>& messages, const std::string& text);
// First message that starts with the prefix, or empty.
std::string FindLine(const std::vector<std::string>& messages, const std::string& prefix);

}  // namespace tamrisk::testing

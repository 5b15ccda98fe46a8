#pragma once
// Runs the stand-in game as a child process and reads its output.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace standin_test {

struct GameRun {
  bool finished = false;            // false: still running at the deadline (then killed)
  unsigned long exitCode = 0;
  std::string output;               // stdout and stderr
  std::map<std::string, std::string> summary;   // key=value pairs of the "standin:" line
  std::vector<std::string> dumps;   // "dump ..." lines

  long long Count(const std::string& key) const;   // -1 when missing
  double Number(const std::string& key) const;     // -1 when missing
};

// Runs exe with the arguments (in its folder), waiting at most timeoutMs.
GameRun RunGame(const std::wstring& exe, const std::vector<std::wstring>& args, unsigned long timeoutMs = 60000);

}  // namespace standin_test

/*
 * Starts the game with its output redirected into a pipe, gathers the text on a second thread
 * while the calling thread waits for the exit or the deadline, and then parses it into the run's
 * summary and dump lines. Count and Number later look values up in that summary and convert them.
 * Parsing has to wait until the reading thread is joined, because both work on the same output
 * string.
 */
#include "tests/standin/game_process.h"

#include <windows.h>

#include "tests/support/start_process.h"

#include <sstream>
#include <string>
#include <thread>

namespace standin_test {

// Conversion stops at the first character that is not part of an integer, so "12.7" gives 12. A
// value that does not start with a number throws.
long long GameRun::Count(const std::string& key) const {
  const auto it = summary.find(key);
  return it == summary.end() ? -1 : std::stoll(it->second);
}

double GameRun::Number(const std::string& key) const {
  const auto it = summary.find(key);
  return it == summary.end() ? -1 : std::stod(it->second);
}

namespace {

void ParseOutput(GameRun& run) {
  std::istringstream lines(run.output);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("dump ", 0) == 0) run.dumps.push_back(line);
    if (line.rfind("standin: ", 0) != 0) continue;
    // Skips the 9 characters of "standin: ". If a key appears again, on this line or a later one,
    // its last value wins.
    std::istringstream pairs(line.substr(9));
    std::string pair;
    while (pairs >> pair) {
      const size_t eq = pair.find('=');
      if (eq != std::string::npos) run.summary[pair.substr(0, eq)] = pair.substr(eq + 1);
    }
  }
}

}  // namespace

GameRun RunGame(const std::wstring& exe, const std::vector<std::wstring>& args, unsigned long timeoutMs) {
  GameRun run;
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return run;
  // The pipe was created with both ends inheritable, but the child needs only the write end.
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

  std::wstring commandLine = L"\"" + exe + L"\"";
  for (const std::wstring& arg : args) commandLine += L" \"" + arg + L"\"";
  const std::wstring folder = exe.substr(0, exe.find_last_of(L"\\/"));

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION process{};
  const DWORD error = tamrisk::testing::StartProcess(exe.c_str(), commandLine, folder, startup, process);
  const bool started = error == 0;
  // The child now holds its own copy. If this one stayed open, ReadFile would never see the end of
  // the pipe and the join below would hang.
  CloseHandle(writeEnd);
  if (!started) {
    CloseHandle(readEnd);
    run.output = "CreateProcessW failed, error " + std::to_string(error);
    return run;
  }
  // Read while the game runs so a full pipe never blocks it.
  std::thread reader([&] {
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(readEnd, buffer, sizeof(buffer), &got, nullptr) && got > 0) run.output.append(buffer, got);
  });
  run.finished = WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0;
  if (!run.finished) {
    TerminateProcess(process.hProcess, 99);
    // Termination is asynchronous, so wait for it before reading the exit code.
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  GetExitCodeProcess(process.hProcess, &run.exitCode);
  reader.join();
  CloseHandle(readEnd);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  ParseOutput(run);
  return run;
}

}  // namespace standin_test

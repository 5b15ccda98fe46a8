#pragma once
// What the plugin's log tells about the run that its report files do not:
// the game's process id, its executable, and whether frames were presented
// through the plugin's DXGI swap chain.
#include <cstdint>
#include <string>
#include <string_view>

namespace tamrisk::report {

struct LogFacts {
  bool read = false;
  uint32_t processId = 0;  // from "Tamrisk <version> (ASI plugin), PID <n>"; 0 when not found
  std::string application = "amnesiathebunker.exe";  // the file name of the "Host: " line
  bool dxgiPresent = false;  // "DXGI present: <swap chain>", unless a fallback to GL followed
};

LogFacts ParseLogFacts(std::string_view text);

}  // namespace tamrisk::report

#pragma once
// The virtual-call census: every counted vtable slot, GL/SDL import and GLEW
// function pointer is redirected to a generated thunk that counts the call per
// phase and thread kind before it jumps on; slots of watched classes also call
// the field watch.
#include <cstdint>
#include <string>
#include <vector>

#include "host/host_image.h"
#include "profiler/window_reports.h"

namespace tamrisk {

// Called on the calling thread for every call through a watched class's slot:
// the class's position in the watch list, the object, the phase word.
using WatchCallback = void (*)(uint32_t classPosition, uint64_t object, uint32_t phaseWord);

struct CensusConfig {
  bool virtualCalls = true;
  bool gl = true;
  std::wstring exclude;                   // comma list of class-name patterns
  std::vector<std::string> watchClasses;  // the field watch's classes; empty without it
  WatchCallback watch = nullptr;
  std::wstring basePath;                  // ".census.slots.csv" and ".census.callers.csv" go beside it
};

// True when the census is active; the window report is then registered.
bool InstallCensus(const HostImage& image, const CensusConfig& config, std::wstring& reason);

// "Census installed: ..." with the counts of the installation.
std::wstring CensusInstalledLine();

// Where the zone profiler writes the current phase and the main thread's id.
uint8_t* CensusPhaseTarget();
uint32_t* CensusMainThreadTarget();

// Reporter thread, once per window: the ".census.csv" rows, the callers and
// (when GLEW's pointers changed) the slot files, and the two lines.
void WriteCensusWindow(const WindowReportArgs& args);

}  // namespace tamrisk

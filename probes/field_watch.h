#pragma once
// The field watch: follows the objects of listed classes whose virtual
// functions run while the frame renders, and either counts which of their
// fields change between a tick and the end of rendering, or renders from the
// previous frame's field values (lag).
#include <cstdint>
#include <string>
#include <vector>

#include "host/host_image.h"
#include "profiler/window_reports.h"

namespace tamrisk {

struct FieldWatchConfig {
  std::vector<std::string> classes;  // rendered class names, in list order
  std::wstring pathsFile;            // full path of the paths file
  int32_t objectsPerClass = 16384;
  bool lag = false;
  bool lagStageSetup = false;  // restore at the end of Setup instead of RenderAll
  std::wstring basePath;       // ".fieldwatch.csv" goes beside it
};

// True when active; the window report is then registered.
bool InstallFieldWatch(const HostImage& image, const FieldWatchConfig& config, std::wstring& reason);

// "Field watch: <class> (<n> paths), ..."
std::wstring FieldWatchInstalledLine();

// The classes the census is to watch, in the positions OnWatchedCall receives.
std::vector<std::string> FieldWatchClasses();

// From the census thunks, on any thread.
void OnWatchedCall(uint32_t classPosition, uint64_t object, uint32_t phaseWord);

// Main thread, from the zone profiler's hooks; each does nothing while the
// field watch is not active.
void OnTickEnd();
void OnRenderBegin();
void OnRenderEnd();
void OnSetupEnd();

// Reporter thread, once per window.
void WriteFieldWatchWindow(const WindowReportArgs& args);

}  // namespace tamrisk

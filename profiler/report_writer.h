#pragma once
// Where a report window's text goes: the Windows side appends to the files beside
// the DLL and writes the log; tests record it.
#include <cstdint>
#include <string_view>

namespace tamrisk {

enum class ReportFileId {
  kZones,
  kGpuZones,
  kTracked,
  kWindows,
  kFrames,
  kCensus,
  kJobs,
  kScripts,
  kNewton,
  kZonesText
};

class ReportWriter {
 public:
  virtual ~ReportWriter() = default;
  // Before a window's first write: the window number it writes.
  virtual void BeginWindow(uint64_t /*window*/) {}
  // One call per file and window: the window's rows.
  virtual void Append(ReportFileId file, std::string_view text) = 0;
  // Replaces the whole file (".zones.txt").
  virtual void Rewrite(ReportFileId file, std::string_view text) = 0;
  virtual void Log(int level, std::string_view line) = 0;
};

}  // namespace tamrisk

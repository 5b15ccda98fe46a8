#pragma once
// The rows of ".frames.csv" as columns: what the page, the metrics and the
// PresentMon export need of each frame.
#include <cstdint>
#include <optional>
#include <vector>

#include "tools/report/csv_file.h"
#include "tools/report/report_warnings.h"

namespace tamrisk::report {

struct FrameColumns {
  std::vector<double> beginMs;     // since the reporter started
  std::vector<double> intervalUs;  // since the previous frame began; 0 for none
  std::vector<double> totalUs;     // the frame's own work (its EngineLoop pass)
  std::vector<double> sdlSwapUs;   // inside SDL_GL_SwapWindow
  std::vector<uint16_t> ticks;
  std::vector<uint8_t> rendered;
  std::vector<uint32_t> marker;
  std::vector<int32_t> sessionTick;  // -1 while no session counts

  size_t Size() const { return beginMs.size(); }
  // The frame times the metrics count, in ms: every interval, but the first
  // frame's (which has no previous frame).
  std::vector<double> FrameTimesMs() const;
};

// nullopt when the file lacks the columns the frame times come from.
std::optional<FrameColumns> ReadFrames(const CsvFile& file, Warnings& warnings);

}  // namespace tamrisk::report

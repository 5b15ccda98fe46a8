#pragma once
// The frame trace's part of a report window: drains the frame ring into
// ".frames.csv" rows and one "frames" summary line.
#include <cstdint>
#include <string>
#include <vector>

#include "profiler/frame_trace.h"
#include "profiler/report_writer.h"

namespace tamrisk {

// ".frames.csv" header: 26 columns.
std::string FramesCsvHeader();

// One ".frames.csv" row.
void AppendFrameRow(std::string& out, uint64_t window, const FrameRecord& frame, double beginMs, double intervalUs);

class FrameReporter {
 public:
  static constexpr size_t kBatch = 16384;

  FrameReporter() : batch_(kBatch) {}

  void WriteWindow(FrameTrace& trace, uint64_t window, double windowSeconds, uint64_t reporterStart,
                   ReportWriter& out);

 private:
  std::vector<FrameRecord> batch_;
  uint64_t previousBegin_ = 0;  // persists across windows
  uint64_t reportedDropped_ = 0;
};

}  // namespace tamrisk

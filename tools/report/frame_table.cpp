#include "tools/report/frame_table.h"

#include "profiler/frame_report.h"

namespace tamrisk::report {

std::vector<double> FrameColumns::FrameTimesMs() const {
  std::vector<double> ms;
  ms.reserve(intervalUs.size());
  for (double us : intervalUs)
    if (us > 0) ms.push_back(us / 1000.0);
  return ms;
}

std::optional<FrameColumns> ReadFrames(const CsvFile& file, Warnings& warnings) {
  file.CheckHeader(FramesCsvHeader(), warnings);
  if (!file.Require({"begin_ms", "interval_us"}, "frame times", warnings)) return std::nullopt;
  const int begin = file.Find("begin_ms"), interval = file.Find("interval_us"), total = file.Find("total_us"),
            ticks = file.Find("ticks"), rendered = file.Find("rendered"), swap = file.Find("sdl_swap_us"),
            marker = file.Find("marker"), sessionTick = file.Find("session_tick");
  FrameColumns frames;
  CsvRows rows(file, warnings);
  CsvRow row;
  while (rows.Next(row)) {
    double beginMs = 0, intervalUs = 0, totalUs = 0, swapUs = 0;
    int64_t tickCount = 0, wasRendered = 1, markerNumber = 0, tick = -1;
    if (!row.Number(begin, beginMs) || !row.Number(interval, intervalUs) || !row.Number(total, totalUs) ||
        !row.Number(swap, swapUs) || !row.Integer(ticks, tickCount) || !row.Integer(rendered, wasRendered) ||
        !row.Integer(marker, markerNumber) || !row.Integer(sessionTick, tick)) {
      rows.Reject(row);
      continue;
    }
    if (intervalUs < 0 || beginMs < 0 || tickCount < 0 || tickCount > UINT16_MAX || markerNumber < 0 ||
        markerNumber > UINT32_MAX || tick < INT32_MIN || tick > INT32_MAX) {
      row.Fail("a value out of range");
      rows.Reject(row);
      continue;
    }
    frames.beginMs.push_back(beginMs);
    frames.intervalUs.push_back(intervalUs);
    frames.totalUs.push_back(totalUs);
    frames.sdlSwapUs.push_back(swapUs);
    frames.ticks.push_back(static_cast<uint16_t>(tickCount));
    frames.rendered.push_back(wasRendered != 0);
    frames.marker.push_back(static_cast<uint32_t>(markerNumber));
    frames.sessionTick.push_back(static_cast<int32_t>(tick));
  }
  return frames;
}

}  // namespace tamrisk::report

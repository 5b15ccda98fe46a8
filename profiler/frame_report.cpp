/*
 * Drains the frame trace once per report window, appends a CSV row for each frame and logs one
 * summary line. WriteWindow pops records in batches, AppendFrameRow formats each one and AddToSums
 * gathers it for the means. The begin of the last frame and the reported drop count live on
 * between windows, so the first interval of a window reaches back to the frame before it.
 */
#include "profiler/frame_report.h"

#include <cctype>

#include "core/log_format.h"
#include "profiler/clock.h"
#include "profiler/text_append.h"

namespace tamrisk {
namespace {

struct FrameWindowSums {
  uint64_t frames = 0;
  uint64_t rendered = 0;
  uint64_t ticksHistogram[5] = {};
  uint64_t logic = 0, render = 0, swap = 0, sdl = 0, spin = 0, engine = 0, probe = 0;
  double intervalSum = 0;
  // Counted apart from `frames`, because a frame without a known interval must not lower the mean
  // interval.
  uint64_t intervalCount = 0;
  FrameRecord last;
};

int LimitFpsText(uint8_t value) { return value == 255 ? -1 : value; }

void AddToSums(FrameWindowSums& sums, const FrameRecord& f, double intervalUs) {
  const uint64_t* z = f.zoneTime;
  ++sums.frames;
  sums.rendered += f.rendered;
  // Bins 0 to 3 are exact; a frame with 4 or more ticks goes into bin 4.
  ++sums.ticksHistogram[f.ticks < 4 ? f.ticks : 4];
  // The zones are grouped by their position in zoneTime, so a change of the zone order must be
  // followed here.
  sums.logic += z[0] + z[1];
  sums.render += z[2] + z[3] + z[4] + z[5] + z[6];
  sums.swap += z[7] + z[8];
  sums.sdl += f.swapTime;
  sums.spin += f.spinTime;
  sums.engine += f.engineExclusive;
  sums.probe += f.overhead;
  if (intervalUs > 0) {
    sums.intervalSum += intervalUs;
    ++sums.intervalCount;
  }
  sums.last = f;
}

}  // namespace

// The columns must stay in the order in which AppendFrameRow writes its values.
std::string FramesCsvHeader() {
  std::string header = "window,begin_ms,interval_us,total_us,ticks,rendered";
  for (size_t i = 0; i < kFrameColumnCount; ++i) {
    header += ',';
    for (const char* c = FrameColumnName(i); *c; ++c)
      header += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    header += "_us";
  }
  header += ",sdl_swap_us,engine_excl_us,overhead_us,spin_count,spin_us,rate,pass_limit,limit_fps,marker,session_tick\n";
  return header;
}

void AppendFrameRow(std::string& out, uint64_t window, const FrameRecord& f, double beginMs, double intervalUs) {
  // The differences are unsigned: an end before the begin would wrap to a huge time, so it is
  // written as 0.
  AppendFormat(out, "%llu,%.3f,%.1f,%.1f,%u,%u", static_cast<unsigned long long>(window), beginMs, intervalUs,
               TicksToMicros(f.end > f.begin ? f.end - f.begin : 0), static_cast<unsigned>(f.ticks),
               static_cast<unsigned>(f.rendered));
  for (uint64_t zone : f.zoneTime) AppendFormat(out, ",%.1f", TicksToMicros(zone));
  AppendFormat(out, ",%.1f,%.1f,%.1f,%u,%.1f,%u,%u,%d,%u,%d\n", TicksToMicros(f.swapTime),
               TicksToMicros(f.engineExclusive), TicksToMicros(f.overhead), f.spinCount, TicksToMicros(f.spinTime),
               f.rate, f.passLimit, LimitFpsText(f.limitFps), f.marker, f.sessionTick);
}

void FrameReporter::WriteWindow(FrameTrace& trace, uint64_t window, double windowSeconds, uint64_t reporterStart,
                                ReportWriter& out) {
  FrameWindowSums sums;
  std::string rows;
  for (;;) {
    const size_t count = trace.Ring().Pop(batch_.data(), batch_.size());
    for (size_t i = 0; i < count; ++i) {
      const FrameRecord& f = batch_[i];
      const double intervalUs =
          previousBegin_ != 0 && f.begin > previousBegin_ ? TicksToMicros(f.begin - previousBegin_) : 0;
      previousBegin_ = f.begin;
      const double beginMs = f.begin > reporterStart ? TicksToMillis(f.begin - reporterStart) : 0;
      AppendFrameRow(rows, window, f, beginMs, intervalUs);
      AddToSums(sums, f, intervalUs);
    }
    // A full batch may have left records behind, so the loop pops again; a short one ends it.
    if (count < batch_.size()) break;
  }
  if (!rows.empty()) out.Append(ReportFileId::kFrames, rows);

  // Returns before reportedDropped_ is updated, so drops up to now are reported with the next
  // window that has frames.
  if (sums.frames == 0) {
    out.Log(kInfo, "  frames: none");
    return;
  }
  const double n = static_cast<double>(sums.frames);
  const auto percent = [&](int bin) { return static_cast<double>(sums.ticksHistogram[bin]) * 100.0 / n; };
  // Divides by all frames of the window, also those in which the zone took no time.
  const auto meanMs = [&](uint64_t ticks) { return TicksToMillis(ticks) / n; };
  const uint64_t dropped = trace.DroppedFrames();
  std::string droppedText;
  // The trace's count is a running total: 120 after 100 already reported logs 20 frames dropped.
  if (dropped > reportedDropped_)
    AppendFormat(droppedText, " | %llu frames dropped", static_cast<unsigned long long>(dropped - reportedDropped_));
  reportedDropped_ = dropped;

  std::string line;
  // The interval sum is in microseconds and divided by 1000, while the other times are converted
  // from ticks. The timer rate, pass limit and frame limit are those of the window's last frame,
  // not means.
  AppendFormat(line,
               "  frames %llu (%.1f/s, %llu rendered), ticks per frame 0:%.0f%% 1:%.0f%% 2:%.0f%% 3:%.0f%% 4+:%.0f%% | "
               "mean ms: interval %.3f logic %.3f render %.3f swap %.3f (SDL %.3f) spin %.3f engine %.3f probe %.3f | "
               "timer %u/s, %u per pass, LimitFPS %d%s",
               static_cast<unsigned long long>(sums.frames), windowSeconds > 0 ? n / windowSeconds : 0,
               static_cast<unsigned long long>(sums.rendered), percent(0), percent(1), percent(2), percent(3),
               percent(4), sums.intervalCount ? sums.intervalSum / 1000.0 / static_cast<double>(sums.intervalCount) : 0,
               meanMs(sums.logic), meanMs(sums.render), meanMs(sums.swap), meanMs(sums.sdl), meanMs(sums.spin),
               meanMs(sums.engine), meanMs(sums.probe), sums.last.rate, sums.last.passLimit,
               LimitFpsText(sums.last.limitFps), droppedText.c_str());
  out.Log(kInfo, line);
}

}  // namespace tamrisk

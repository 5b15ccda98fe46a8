#pragma once
// The figures benchmarkers compare, from the frame times of a run (ms between
// the starts of consecutive frames).
//
// Percentiles use the nearest-rank rule of the plugin's own reports
// (tamrisk::Percentile): of the n frame times sorted ascending, the p-th
// percentile is v[min(n-1, floor((n-1)*p + 0.5))], so it is always a frame
// time that occurred, and the median of an even count is the upper middle one.
//
// The 1 % and 0.1 % lows are the average of the slowest k frame times,
// expressed as frames per second (1000 / mean ms), with k = floor(n / 100)
// and floor(n / 1000), but at least 1: a run of fewer than 100 (1000) frames
// gives its slowest frame. lowFrames says how many frames each one averaged.
//
// A stutter is a frame time strictly longer than twice the median.
#include <cstddef>
#include <limits>
#include <span>
#include <utility>
#include <vector>

namespace tamrisk::report {

struct FrameMetrics {
  static constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

  size_t frames = 0;
  double seconds = 0;  // the frame times summed
  double averageFps = kNone;
  double medianMs = kNone, p95Ms = kNone, p99Ms = kNone, p999Ms = kNone;
  double minMs = kNone, maxMs = kNone;
  double low1Fps = kNone, low01Fps = kNone;
  size_t low1Frames = 0, low01Frames = 0;
  size_t stutters = 0;
  double stutterPercent = kNone;
};

FrameMetrics ComputeFrameMetrics(std::span<const double> frameMs);
FrameMetrics MetricsOfSorted(std::span<const double> sortedMs);

// Frame time by percentile, for plotting the tail: points (x, ms) with x the
// percentile's count of nines, x = -log10(1 - p) (0 = 0 %, 2 = 99 %, 3 = 99.9 %),
// up to the slowest frame.
std::vector<std::pair<double, double>> PercentileCurve(std::span<const double> sortedMs);

// Share of frames (per cent) in bins of binMs from 0; the last bin holds
// everything from its start up.
struct FrameHistogram {
  double binMs = 0;
  std::vector<double> percent;
};

// A round bin width (1, 2 or 5 times a power of ten) that splits rangeMs into
// at most about 150 bins.
double HistogramBinMs(double rangeMs);
// The range a run's histogram covers: 1.5 times its 99.9th percentile, and at
// least twice its median (so a stutter's bin shows).
double HistogramRangeMs(std::span<const double> sortedMs);
FrameHistogram HistogramOf(std::span<const double> sortedMs, double rangeMs);

}  // namespace tamrisk::report

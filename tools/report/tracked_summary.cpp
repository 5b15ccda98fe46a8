#include "tools/report/tracked_summary.h"

#include <algorithm>
#include <map>

#include "profiler/report_text.h"
#include "profiler/zone_report.h"
#include "tools/common/format_number.h"

namespace tamrisk::report {
namespace {

struct TrackedName {
  size_t windows = 0;
  double samples = 0, weightedMean = 0, worstP99 = 0, maximum = 0;
  std::vector<double> p50s;
};

}  // namespace

std::optional<ReportTable> ReadTracked(const CsvFile& file, Warnings& warnings) {
  file.CheckHeader(kTrackedCsvHeader, warnings);
  if (!file.Require({"name", "count", "mean_us"}, "tracked zones", warnings)) return std::nullopt;
  const int name = file.Find("name"), count = file.Find("count"), mean = file.Find("mean_us"),
            p50 = file.Find("p50_us"), p99 = file.Find("p99_us"), maximum = file.Find("max_us");
  std::map<std::string, TrackedName, std::less<>> names;
  CsvRows rows(file, warnings);
  CsvRow row;
  while (rows.Next(row)) {
    double c = 0, m = 0, median = 0, tail = 0, top = 0;
    if (!row.Number(count, c) || !row.Number(mean, m) || !row.Number(p50, median) || !row.Number(p99, tail) ||
        !row.Number(maximum, top)) {
      rows.Reject(row);
      continue;
    }
    auto found = names.find(row.Field(name));
    if (found == names.end()) found = names.emplace(std::string(row.Field(name)), TrackedName{}).first;
    TrackedName& t = found->second;
    ++t.windows;
    t.samples += c;
    t.weightedMean += m * c;
    t.p50s.push_back(median);
    t.worstP99 = std::max(t.worstP99, tail);
    t.maximum = std::max(t.maximum, top);
  }
  ReportTable table;
  table.title = "Tracked zones";
  table.file = file.Name();
  table.note = "per name over the run: samples, their mean, the median window's p50, the worst window's p99 and "
               "the largest sample (µs)";
  table.columns = {"name", "windows", "samples", "mean_us", "median_p50_us", "worst_p99_us", "max_us"};
  for (auto& [label, t] : names) {
    std::sort(t.p50s.begin(), t.p50s.end());
    table.rows.push_back({label, std::to_string(t.windows), NumberText(t.samples, 0),
                          NumberText(t.samples > 0 ? t.weightedMean / t.samples : 0, 1),
                          NumberText(Percentile(t.p50s, 0.5), 1), NumberText(t.worstP99, 1),
                          NumberText(t.maximum, 1)});
  }
  table.numeric = {false, true, true, true, true, true, true};
  return table;
}

}  // namespace tamrisk::report

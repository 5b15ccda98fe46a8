#include "tools/report/window_table.h"

#include "profiler/zone_report.h"

namespace tamrisk::report {

std::optional<WindowData> ReadWindows(const CsvFile& file, Warnings& warnings) {
  file.CheckHeader(kWindowsCsvHeader, warnings);
  if (!file.Require({"elapsed_s", "window_s", "frames", "ticks"}, "report windows", warnings)) return std::nullopt;
  const int elapsed = file.Find("elapsed_s"), length = file.Find("window_s"), frames = file.Find("frames"),
            ticks = file.Find("ticks"), probe = file.Find("probe_us"), idle = file.Find("idle_us"),
            marker = file.Find("marker");
  WindowData data;
  data.table = TableOfColumns(file, "Report windows");
  data.table.note = "one row per report window, as written";
  WindowSeries& s = data.series;
  CsvRows rows(file, warnings);
  CsvRow row;
  while (rows.Next(row)) {
    double e = 0, w = 0, f = 0, t = 0, p = 0, i = 0, m = 0;
    if (!row.Number(elapsed, e) || !row.Number(length, w) || !row.Number(frames, f) || !row.Number(ticks, t) ||
        !row.Number(probe, p) || !row.Number(idle, i) || !row.Number(marker, m)) {
      rows.Reject(row);
      continue;
    }
    s.elapsedS.push_back(e);
    s.windowS.push_back(w);
    s.frames.push_back(f);
    s.ticks.push_back(t);
    s.probeUs.push_back(p);
    s.idleUs.push_back(i);
    s.marker.push_back(m);
    AddRow(data.table, row);
  }
  data.table.FindNumericColumns();
  return data;
}

}  // namespace tamrisk::report

#include "tools/report/page_data.h"

#include <algorithm>
#include <cmath>

#include "tools/common/json_writer.h"
#include "tools/report/metric_rows.h"
#include "tools/report/parse_number.h"

namespace tamrisk::report {
namespace {

// At most this many points of a session's tick line; its ticks grow steadily
// between them.
constexpr size_t kSessionPoints = 2000;

void WriteStrings(JsonWriter& json, const std::vector<std::string>& texts) {
  json.BeginArray();
  for (const std::string& text : texts) json.String(text);
  json.EndArray();
}

bool IsJsonNumber(std::string_view text) {
  size_t i = 0;
  const auto digits = [&] {
    const size_t from = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i > from;
  };
  if (i < text.size() && text[i] == '-') ++i;
  if (!digits()) return false;
  if (i < text.size() && text[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == text.size();
}

void WriteTable(JsonWriter& json, const ReportTable& table) {
  json.BeginObject();
  json.Key("title");
  json.String(table.title);
  json.Key("file");
  json.String(table.file);
  json.Key("note");
  json.String(table.note);
  json.Key("columns");
  WriteStrings(json, table.columns);
  json.Key("numeric");
  json.BeginArray();
  for (size_t c = 0; c < table.columns.size(); ++c) json.Bool(c < table.numeric.size() && table.numeric[c]);
  json.EndArray();
  json.Key("rows");
  json.BeginArray();
  for (const auto& row : table.rows) {
    json.BeginArray();
    for (size_t c = 0; c < row.size(); ++c) {
      const bool numeric = c < table.numeric.size() && table.numeric[c];
      double value;
      if (!numeric)
        json.String(row[c]);
      else if (IsJsonNumber(row[c]))
        json.RawNumber(row[c]);
      else if (ParseDouble(row[c], value))
        json.Number(value, 6);
      else
        json.Null();
    }
    json.EndArray();
  }
  json.EndArray();
  json.EndObject();
}

void WriteMetricRows(JsonWriter& json, const std::vector<MetricRow>& rows, bool compared) {
  json.BeginArray();
  for (const MetricRow& row : rows) {
    json.BeginObject();
    json.Key("key");
    json.String(row.key);
    json.Key("label");
    json.String(row.label);
    json.Key("unit");
    json.String(row.unit);
    json.Key("decimals");
    json.Integer(row.decimals);
    json.Key("a");
    json.Number(row.a, 6);
    if (compared) {
      json.Key("b");
      json.Number(row.b, 6);
      json.Key("difference");
      json.Number(row.difference, 6);
      json.Key("percent");
      json.Number(row.percent, 3);
      json.Key("verdict");
      json.Integer(row.verdict);
    }
    json.EndObject();
  }
  json.EndArray();
}

// The frames that have a frame time: their start (s), frame time and work (ms);
// the markers' and sessions' changes, by index into these frames.
void WriteFrames(JsonWriter& json, const FrameColumns& frames) {
  std::vector<double> t, ms, work;
  std::vector<size_t> source;  // index into frames
  t.reserve(frames.Size());
  ms.reserve(frames.Size());
  work.reserve(frames.Size());
  for (size_t i = 0; i < frames.Size(); ++i) {
    if (!(frames.intervalUs[i] > 0)) continue;
    t.push_back(frames.beginMs[i] / 1000.0);
    ms.push_back(frames.intervalUs[i] / 1000.0);
    work.push_back(frames.totalUs[i] / 1000.0);
    source.push_back(i);
  }
  json.Key("rows");
  json.Integer(static_cast<int64_t>(frames.Size()));
  json.Key("t");
  json.Numbers(t, 3);
  json.Key("ms");
  json.Numbers(ms, 4);
  json.Key("work");
  json.Numbers(work, 3);

  json.Key("markers");  // [time, marker] where the marker changes
  json.BeginArray();
  uint32_t marker = 0;
  for (size_t i = 0; i < frames.Size(); ++i) {
    if (frames.marker[i] == marker) continue;
    marker = frames.marker[i];
    json.BeginArray();
    json.Number(frames.beginMs[i] / 1000.0, 3);
    json.Integer(marker);
    json.EndArray();
  }
  json.EndArray();

  // Sessions: runs of frames whose session tick counts. Each run gives its
  // time span and tick range, and points of the tick line (index, tick);
  // "gaps" are the indexes where the line must break between runs.
  json.Key("sessions");
  json.BeginArray();
  std::vector<std::pair<size_t, int32_t>> points;
  std::vector<size_t> gaps;
  const size_t step = std::max<size_t>(1, source.size() / kSessionPoints);
  for (size_t k = 0; k < source.size();) {
    if (frames.sessionTick[source[k]] < 0) {
      ++k;
      continue;
    }
    const size_t first = k;
    while (k < source.size() && frames.sessionTick[source[k]] >= 0) ++k;
    const size_t last = k - 1;
    for (size_t j = first; j <= last; ++j)
      if (j == first || j == last || j % step == 0) points.emplace_back(j, frames.sessionTick[source[j]]);
    if (k < source.size()) gaps.push_back(k);
    json.BeginObject();
    json.Key("from");
    json.Number(t[first], 3);
    json.Key("to");
    json.Number(t[last], 3);
    json.Key("firstTick");
    json.Integer(frames.sessionTick[source[first]]);
    json.Key("lastTick");
    json.Integer(frames.sessionTick[source[last]]);
    json.EndObject();
  }
  json.EndArray();
  json.Key("sessionPoints");
  json.BeginArray();
  for (const auto& [index, tick] : points) {
    json.BeginArray();
    json.Integer(static_cast<int64_t>(index));
    json.Integer(tick);
    json.EndArray();
  }
  json.EndArray();
  json.Key("sessionGaps");
  json.BeginArray();
  for (size_t gap : gaps) json.Integer(static_cast<int64_t>(gap));
  json.EndArray();

  // Ticks per frame, over every frame row: 0, 1, 2, 3, 4 or more.
  int64_t ticks[5] = {};
  for (uint16_t count : frames.ticks) ++ticks[std::min<uint16_t>(count, 4)];
  json.Key("ticks");
  json.BeginArray();
  for (int64_t count : ticks) json.Integer(count);
  json.EndArray();
}

void WriteDistribution(JsonWriter& json, const RunAnalysis& run, double rangeMs) {
  json.Key("curve");
  json.BeginArray();
  for (const auto& [nines, ms] : PercentileCurve(run.sortedFrameMs)) {
    json.BeginArray();
    json.Number(nines, 3);
    json.Number(ms, 4);
    json.EndArray();
  }
  json.EndArray();
  const FrameHistogram histogram = HistogramOf(run.sortedFrameMs, rangeMs);
  json.Key("histogram");
  json.BeginObject();
  json.Key("binMs");
  json.Number(histogram.binMs, 6);
  json.Key("percent");
  json.Numbers(histogram.percent, 4);
  json.EndObject();
}

void WriteWindows(JsonWriter& json, const WindowData& windows) {
  const WindowSeries& s = windows.series;
  const size_t n = s.elapsedS.size();
  std::vector<double> fps(n), tps(n), ticksPerFrame(n), probe(n), idle(n);
  const auto per = [](double value, double by) { return by > 0 ? value / by : FrameMetrics::kNone; };
  for (size_t i = 0; i < n; ++i) {
    fps[i] = per(s.frames[i], s.windowS[i]);
    tps[i] = per(s.ticks[i], s.windowS[i]);
    ticksPerFrame[i] = per(s.ticks[i], s.frames[i]);
    probe[i] = per(s.probeUs[i] / 1000.0, s.windowS[i]);
    idle[i] = per(s.idleUs[i] / 1000.0, s.windowS[i]);
  }
  json.BeginObject();
  json.Key("t");
  json.Numbers(s.elapsedS, 3);
  json.Key("fps");
  json.Numbers(fps, 2);
  json.Key("tps");
  json.Numbers(tps, 2);
  json.Key("ticksPerFrame");
  json.Numbers(ticksPerFrame, 3);
  json.Key("probeMsPerS");
  json.Numbers(probe, 3);
  json.Key("idleMsPerS");
  json.Numbers(idle, 3);
  json.Key("table");
  WriteTable(json, windows.table);
  json.EndObject();
}

void WriteZones(JsonWriter& json, const ZoneSummary& zones) {
  json.BeginObject();
  json.Key("windows");
  json.Integer(static_cast<int64_t>(zones.windows));
  json.Key("seconds");
  json.Number(zones.seconds, 3);
  json.Key("stack");
  json.BeginObject();
  json.Key("t");
  json.Numbers(zones.stack.elapsedS, 3);
  json.Key("names");
  WriteStrings(json, zones.stack.names);
  json.Key("paths");
  WriteStrings(json, zones.stack.paths);
  json.Key("msPerS");
  json.BeginArray();
  for (const auto& values : zones.stack.msPerSecond) json.Numbers(values, 3);
  json.EndArray();
  json.EndObject();

  // The tree: level, name, path, thread, calls, inclusive, exclusive and
  // largest ms, both per second of the run, ms per call, and the share of the
  // thread kind's exclusive time.
  double exclusive[2] = {0, 0};
  for (const ZoneTreeRow& row : zones.tree) exclusive[row.main] += row.exclUs;
  const double seconds = zones.seconds;
  const auto per = [](double value, double by) { return by > 0 ? value / by : FrameMetrics::kNone; };
  json.Key("tree");
  json.BeginArray();
  for (const ZoneTreeRow& row : zones.tree) {
    json.BeginArray();
    json.Integer(row.level);
    json.String(row.name);
    json.String(row.path);
    json.String(row.main ? "main" : "other");
    json.Number(row.calls, 0);
    json.Number(row.totalUs / 1000.0, 3);
    json.Number(row.exclUs / 1000.0, 3);
    json.Number(row.maxUs / 1000.0, 3);
    json.Number(per(row.totalUs / 1000.0, seconds), 3);
    json.Number(per(row.exclUs / 1000.0, seconds), 3);
    json.Number(per(row.totalUs / 1000.0, row.calls), 4);
    json.Number(per(100.0 * row.exclUs, exclusive[row.main]), 2);
    json.EndArray();
  }
  json.EndArray();
  json.EndObject();
}

void WriteRun(JsonWriter& json, const RunAnalysis& run, double rangeMs, bool compared) {
  const RunData& data = run.data;
  json.BeginObject();
  json.Key("label");
  json.String(data.label);
  json.Key("base");
  json.String(data.base);
  json.Key("files");
  WriteStrings(json, data.filesRead);
  json.Key("warnings");
  WriteStrings(json, run.warnings);
  json.Key("log");
  json.BeginObject();
  json.Key("read");
  json.Bool(data.log.read);
  json.Key("processId");
  json.Integer(data.log.processId);
  json.Key("application");
  json.String(data.log.application);
  json.Key("runtime");
  json.String(data.log.dxgiPresent ? "DXGI" : "OpenGL");
  json.EndObject();
  if (!compared) {
    json.Key("metrics");
    WriteMetricRows(json, MetricRows(run.metrics), false);
  }
  json.Key("frames");
  if (data.frames) {
    json.BeginObject();
    WriteFrames(json, *data.frames);
    WriteDistribution(json, run, rangeMs);
    json.EndObject();
  } else {
    json.Null();
  }
  json.Key("windows");
  if (data.windows)
    WriteWindows(json, *data.windows);
  else
    json.Null();
  json.Key("zones");
  if (data.zones)
    WriteZones(json, *data.zones);
  else
    json.Null();
  json.Key("tracked");
  if (data.tracked)
    WriteTable(json, *data.tracked);
  else
    json.Null();
  json.Key("probes");
  json.BeginArray();
  for (const ReportTable& table : data.probes) WriteTable(json, table);
  json.EndArray();
  json.EndObject();
}

}  // namespace

std::string PageDataJson(std::span<const RunAnalysis> runs) {
  // One histogram range for all runs, so that their bins line up.
  double rangeMs = 0;
  for (const RunAnalysis& run : runs) rangeMs = std::max(rangeMs, HistogramRangeMs(run.sortedFrameMs));
  const bool compared = runs.size() == 2;
  JsonWriter json;
  json.BeginObject();
  json.Key("mode");
  json.String(compared ? "compare" : "run");
  if (compared) {
    json.Key("metrics");
    WriteMetricRows(json, CompareMetrics(runs[0].metrics, runs[1].metrics), true);
  }
  json.Key("runs");
  json.BeginArray();
  for (const RunAnalysis& run : runs) WriteRun(json, run, rangeMs, compared);
  json.EndArray();
  json.EndObject();
  return json.Take();
}

}  // namespace tamrisk::report

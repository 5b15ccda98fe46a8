#include "tools/report/probe_tables.h"

#include <algorithm>
#include <unordered_map>

#include "probes/gpu_zones_report.h"
#include "probes/probe_csv_headers.h"
#include "tools/common/format_number.h"
#include "tools/report/parse_number.h"

namespace tamrisk::report {
namespace {

// Per window, not per thing: dropped when rows are summed.
bool IsWindowColumn(std::string_view name) { return name == "window" || name == "elapsed_s" || name == "window_s"; }

bool Contains(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

struct SummedThing {
  size_t windows = 0;
  std::vector<std::string> cells;  // key and kept columns: text; summed columns: unused
  std::vector<double> sums;
  std::vector<bool> text;  // a summed column whose value was not a number: kept as text
};

ReportTable SumPerThing(const CsvFile& file, const ProbeFile& probe, Warnings& warnings) {
  std::vector<int> shown;  // file columns in the table, in file order
  for (size_t c = 0; c < file.Columns().size(); ++c)
    if (!IsWindowColumn(file.Columns()[c])) shown.push_back(static_cast<int>(c));
  std::vector<int> keyColumns;
  for (const std::string& name : probe.key) keyColumns.push_back(file.Find(name));

  ReportTable table;
  table.title = probe.title;
  table.file = file.Name();
  table.note = "summed over the run per " + [&] {
    std::string names;
    for (const std::string& name : probe.key) names += (names.empty() ? "" : " and ") + name;
    return names;
  }();
  table.columns.push_back("windows");
  for (int c : shown) table.columns.emplace_back(file.Columns()[static_cast<size_t>(c)]);

  // In the order the things first appear (the plugin writes them in its own table order).
  std::vector<SummedThing> things;
  std::unordered_map<std::string, size_t> thingOfKey;
  CsvRows rows(file, warnings);
  CsvRow row;
  while (rows.Next(row)) {
    std::string key;
    for (int c : keyColumns) {
      key += row.Field(c);
      key += '\x1f';
    }
    const auto [at, added] = thingOfKey.emplace(std::move(key), things.size());
    if (added) things.emplace_back();
    SummedThing& thing = things[at->second];
    if (thing.windows++ == 0) {
      thing.cells.resize(shown.size());
      thing.sums.assign(shown.size(), 0);
      thing.text.assign(shown.size(), false);
    }
    for (size_t i = 0; i < shown.size(); ++i) {
      const std::string_view name = file.Columns()[static_cast<size_t>(shown[i])];
      const std::string_view field = row.Field(shown[i]);
      double value;
      if (Contains(probe.key, name) || Contains(probe.kept, name)) {
        if (thing.windows == 1) thing.cells[i] = std::string(field);
      } else if (!thing.text[i] && ParseDouble(field, value)) {
        thing.sums[i] += value;
      } else {
        thing.text[i] = true;
        thing.cells[i] = std::string(field);
      }
    }
  }
  for (const SummedThing& thing : things) {
    std::vector<std::string>& cells = table.rows.emplace_back();
    cells.push_back(std::to_string(thing.windows));
    for (size_t i = 0; i < shown.size(); ++i) {
      const std::string_view name = file.Columns()[static_cast<size_t>(shown[i])];
      const bool summed = !Contains(probe.key, name) && !Contains(probe.kept, name) && !thing.text[i];
      cells.push_back(summed ? NumberText(thing.sums[i], 3) : thing.cells[i]);
    }
  }
  table.FindNumericColumns();
  return table;
}

ReportTable AsWritten(const CsvFile& file, const ProbeFile& probe, Warnings& warnings) {
  ReportTable table = TableOfColumns(file, probe.title);
  table.note = "one row per report window, as written";
  CsvRows rows(file, warnings);
  CsvRow row;
  while (rows.Next(row)) AddRow(table, row);
  table.FindNumericColumns();
  return table;
}

}  // namespace

const std::vector<ProbeFile>& ProbeFiles() {
  static const std::vector<ProbeFile> files = {
      {".newton.csv", "Newton physics", NewtonCsvHeader(), {}, {}},
      {".jobs.csv", "Job queue", std::string(kJobsCsvHeader), {"step", "site"}, {}},
      {".scripts.csv", "Scripts", std::string(kScriptsCsvHeader), {"step", "key"}, {}},
      {".census.csv", "Virtual-call census", CensusCsvHeader(), {"slot"}, {}},
      {".gpuzones.csv", "GPU zones", kGpuZonesCsvHeader, {"node", "path"}, {"parent", "depth"}},
  };
  return files;
}

std::optional<ReportTable> ReadProbeTable(const CsvFile& file, const ProbeFile& probe, Warnings& warnings) {
  file.CheckHeader(probe.header, warnings);
  std::vector<std::string_view> key(probe.key.begin(), probe.key.end());
  for (std::string_view name : key) {
    if (file.Find(name) < 0) {
      warnings.Add(file.Name() + " line 1: no column " + std::string(name) + "; " + probe.title + " not shown");
      return std::nullopt;
    }
  }
  return probe.key.empty() ? AsWritten(file, probe, warnings) : SumPerThing(file, probe, warnings);
}

void NameCensusSlots(ReportTable& census, const CsvFile& slots, Warnings& warnings) {
  if (!slots.Require({"slot", "kind", "name"}, "census slot names", warnings)) return;
  const int slot = slots.Find("slot"), kind = slots.Find("kind"), name = slots.Find("name");
  std::unordered_map<std::string, std::pair<std::string, std::string>> named;
  CsvRows rows(slots, warnings);
  CsvRow row;
  while (rows.Next(row)) named[std::string(row.Field(slot))] = {std::string(row.Field(kind)), std::string(row.Field(name))};
  const auto at = std::find(census.columns.begin(), census.columns.end(), "slot");
  if (at == census.columns.end()) return;
  const auto column = static_cast<size_t>(at - census.columns.begin());
  census.columns.insert(census.columns.begin() + static_cast<long>(column) + 1, {"kind", "name"});
  census.numeric.insert(census.numeric.begin() + static_cast<long>(column) + 1, {false, false});
  for (auto& cells : census.rows) {
    const auto found = named.find(cells[column]);
    const std::pair<std::string, std::string> none;
    const auto& [k, n] = found == named.end() ? none : found->second;
    cells.insert(cells.begin() + static_cast<long>(column) + 1, {k, n});
  }
}

}  // namespace tamrisk::report

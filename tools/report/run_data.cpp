#include "tools/report/run_data.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "tools/report/probe_tables.h"
#include "tools/report/run_folder.h"
#include "tools/report/tracked_summary.h"

namespace tamrisk::report {

RunData LoadRun(const std::filesystem::path& folder, const std::string& base, Warnings& warnings) {
  RunData run;
  std::error_code error;
  const std::filesystem::path whole = std::filesystem::absolute(folder, error).lexically_normal();
  run.label = Utf8OfPath(error ? folder : whole);
  run.base = base;
  const auto read = [&](const std::string& suffix, bool required) {
    std::optional<CsvFile> file = CsvFile::Read(folder / PathOfUtf8(base + suffix), base + suffix, required, warnings);
    if (file) run.filesRead.push_back(file->Name());
    return file;
  };
  // One file at a time: each is let go once its rows are taken.
  if (auto file = read(".frames.csv", true)) run.frames = ReadFrames(*file, warnings);
  if (auto file = read(".windows.csv", true)) run.windows = ReadWindows(*file, warnings);
  if (auto file = read(".zones.csv", true)) run.zones = ReadZones(*file, warnings);
  if (auto file = read(".tracked.csv", true)) run.tracked = ReadTracked(*file, warnings);
  for (const ProbeFile& probe : ProbeFiles()) {
    auto file = read(probe.suffix, false);
    if (!file) continue;
    std::optional<ReportTable> table = ReadProbeTable(*file, probe, warnings);
    if (!table) continue;
    if (probe.suffix == ".census.csv")
      if (auto slots = read(".census.slots.csv", false)) NameCensusSlots(*table, *slots, warnings);
    run.probes.push_back(std::move(*table));
  }
  std::ifstream log(folder / PathOfUtf8(base + ".log"), std::ios::binary);
  if (log) {
    std::ostringstream text;
    text << log.rdbuf();
    run.log = ParseLogFacts(text.str());
    run.filesRead.push_back(base + ".log");
  }
  return run;
}

}  // namespace tamrisk::report

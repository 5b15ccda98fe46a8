#pragma once
// The probes' report files as tables. A file with a row per thing per window
// (jobs per call site, scripts per key, census per slot, GPU zones per zone) is
// summed over the run per thing; the Newton probe's one row per window is
// shown as written.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/report/csv_file.h"
#include "tools/report/report_table.h"
#include "tools/report/report_warnings.h"

namespace tamrisk::report {

struct ProbeFile {
  std::string suffix;  // ".jobs.csv"
  std::string title;
  std::string header;  // this version's
  // The columns that name a thing: its rows are summed over the windows.
  // None: the rows are shown as they are.
  std::vector<std::string> key;
  // Taken from the thing's first row rather than summed.
  std::vector<std::string> kept;
};

const std::vector<ProbeFile>& ProbeFiles();

std::optional<ReportTable> ReadProbeTable(const CsvFile& file, const ProbeFile& probe, Warnings& warnings);

// Adds the kind and name of each census slot from ".census.slots.csv" to the census table.
void NameCensusSlots(ReportTable& census, const CsvFile& slots, Warnings& warnings);

}  // namespace tamrisk::report

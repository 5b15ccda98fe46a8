#pragma once
// ".tracked.csv" over the whole run: per tracked name, its samples, their
// mean, the median window's p50 and the worst window's p99 and maximum.
#include <optional>

#include "tools/report/csv_file.h"
#include "tools/report/report_table.h"
#include "tools/report/report_warnings.h"

namespace tamrisk::report {

std::optional<ReportTable> ReadTracked(const CsvFile& file, Warnings& warnings);

}  // namespace tamrisk::report

#include "tools/report/report_table.h"

#include "tools/report/parse_number.h"

namespace tamrisk::report {

void ReportTable::FindNumericColumns() {
  numeric.assign(columns.size(), !rows.empty());
  for (const auto& row : rows) {
    for (size_t c = 0; c < columns.size(); ++c) {
      double value;
      if (numeric[c] && !(c < row.size() && ParseDouble(row[c], value))) numeric[c] = false;
    }
  }
}

ReportTable TableOfColumns(const CsvFile& file, std::string title) {
  ReportTable table;
  table.title = std::move(title);
  table.file = file.Name();
  for (std::string_view column : file.Columns()) table.columns.emplace_back(column);
  return table;
}

void AddRow(ReportTable& table, const CsvRow& row) {
  std::vector<std::string>& cells = table.rows.emplace_back();
  cells.reserve(row.Size());
  for (size_t c = 0; c < row.Size(); ++c) cells.emplace_back(row.Field(static_cast<int>(c)));
}

}  // namespace tamrisk::report

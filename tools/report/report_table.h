#pragma once
// A table for the page: named columns, rows of cell texts, and which columns
// hold numbers (sorted as numbers and written as numbers in the page's data).
#include <string>
#include <vector>

#include "tools/report/csv_file.h"

namespace tamrisk::report {

struct ReportTable {
  std::string title;
  std::string file;  // the report file it comes from
  std::string note;  // how its rows were made
  std::vector<std::string> columns;
  std::vector<bool> numeric;
  std::vector<std::vector<std::string>> rows;

  // Marks each column numeric when every row's cell in it is a number.
  void FindNumericColumns();
};

// A table of the file's own columns, to which its rows are then added as they are.
ReportTable TableOfColumns(const CsvFile& file, std::string title);
void AddRow(ReportTable& table, const CsvRow& row);

}  // namespace tamrisk::report

#pragma once
// Reading the plugin's report files back: CSV tables, the main-thread tree of
// ".zones.txt", and numbers out of log lines.
#include <map>
#include <string>
#include <vector>

namespace tamrisk::testing {

// A CSV report: its header line as written, the header's names and the rows
// split at every comma (the reports never quote a field).
struct CsvTable {
  std::string headerLine;
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;

  // Index of a column by name; -1 when missing.
  int Column(const std::string& name) const;
  // Field as text or as a number; the column must exist.
  const std::string& Text(size_t row, const std::string& column) const;
  double Number(size_t row, const std::string& column) const;
  // Rows whose "window" field equals w.
  std::vector<size_t> RowsOfWindow(long long w) const;
};

// Lines end with "\n" (a "\r" before it is dropped). Empty text gives an empty table.
CsvTable ParseCsv(const std::string& text);
std::vector<std::string> SplitLines(const std::string& text);
std::vector<std::string> SplitAt(const std::string& text, char separator);

// One row of a tree section in ".zones.txt".
struct TreeRow {
  int level = 0;                 // leading spaces / 2
  std::string label;             // without the indentation
  std::vector<double> numbers;   // the numeric columns, left to right
};

// The rows under the header that starts with sectionTitle ("MAIN THREAD",
// "OTHER THREADS"), up to the next empty line. Each row ends with numberCount numbers.
std::vector<TreeRow> ReadTreeSection(const std::string& zonesTxt, const std::string& sectionTitle, int numberCount);

// "a/b/c" paths of a tree section, built from the indentation.
std::vector<std::string> TreePaths(const std::vector<TreeRow>& rows);

}  // namespace tamrisk::testing

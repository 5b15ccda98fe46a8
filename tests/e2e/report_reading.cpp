/*
 * Turns report text into tables and trees that tests can query. CSV text is cut into lines and
 * then at commas, and the lookups go from a column name to an index to a field. A tree section is
 * read in two steps: ReadTreeSection takes level, label and numbers from each row, and TreePaths
 * joins the labels into paths. Malformed input mostly becomes a GoogleTest failure while a
 * fallback value is returned, so the calling test runs on.
 */
#include "tests/e2e/report_reading.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace tamrisk::testing {

// A line break at the end adds no empty line, but empty lines in between are kept, which
// ReadTreeSection needs to find the end of a section.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// Gives one part more than there are separators: "a,,b" gives "a", "" and "b", and empty text
// gives one empty part.
std::vector<std::string> SplitAt(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1)
    parts.push_back(text.substr(start, end - start));
  parts.push_back(text.substr(start));
  return parts;
}

CsvTable ParseCsv(const std::string& text) {
  CsvTable table;
  const std::vector<std::string> lines = SplitLines(text);
  if (lines.empty()) return table;
  table.headerLine = lines[0];
  table.columns = SplitAt(lines[0], ',');
  for (size_t i = 1; i < lines.size(); ++i) table.rows.push_back(SplitAt(lines[i], ','));
  return table;
}

int CsvTable::Column(const std::string& name) const {
  for (size_t i = 0; i < columns.size(); ++i)
    if (columns[i] == name) return static_cast<int>(i);
  return -1;
}

const std::string& CsvTable::Text(size_t row, const std::string& column) const {
  // Static, so that the returned reference stays valid after the call.
  static const std::string kMissing;
  const int c = Column(column);
  EXPECT_GE(c, 0) << "no column " << column;
  // Only an unknown column is reported above; a row that is too short or out of range gives empty
  // text silently.
  if (c < 0 || row >= rows.size() || static_cast<size_t>(c) >= rows[row].size()) return kMissing;
  return rows[row][c];
}

double CsvTable::Number(size_t row, const std::string& column) const {
  const std::string& text = Text(row, column);
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // Empty text needs its own check, since strtod stops at its end at once. "12x" fails because the
  // x is left over, yet 12 is returned.
  EXPECT_TRUE(!text.empty() && *end == 0) << column << " is not a number: \"" << text << "\"";
  return value;
}

// Compares the first field as text, whatever its column is called, and returns row indexes for
// Text and Number.
std::vector<size_t> CsvTable::RowsOfWindow(long long w) const {
  std::vector<size_t> picked;
  const std::string wanted = std::to_string(w);
  for (size_t i = 0; i < rows.size(); ++i)
    if (!rows[i].empty() && rows[i][0] == wanted) picked.push_back(i);
  return picked;
}

std::vector<TreeRow> ReadTreeSection(const std::string& zonesTxt, const std::string& sectionTitle, int numberCount) {
  std::vector<TreeRow> rows;
  bool inside = false;
  for (const std::string& line : SplitLines(zonesTxt)) {
    if (!inside) {
      inside = line.rfind(sectionTitle, 0) == 0;
      continue;
    }
    if (line.empty()) break;
    // The numbers are the last fields; the label (which may hold spaces) is the rest.
    std::vector<std::string> fields;
    std::istringstream words(line);
    for (std::string word; words >> word;) fields.push_back(word);
    // A row needs at least one label word besides its numbers, which also keeps the backward
    // search below inside the line.
    if (static_cast<int>(fields.size()) <= numberCount) {
      ADD_FAILURE() << "short tree row: " << line;
      continue;
    }
    TreeRow row;
    for (size_t i = fields.size() - numberCount; i < fields.size(); ++i) row.numbers.push_back(std::atof(fields[i].c_str()));
    size_t labelEnd = line.size();
    // Each round steps back over one number to the space before it. For "  Foo bar 12 3.5" with
    // two numbers labelEnd goes 16, 12, 9; the label is then "Foo bar" at level 1.
    for (int n = 0; n < numberCount; ++n) {
      labelEnd = line.find_last_not_of(' ', labelEnd - 1);
      labelEnd = line.find_last_of(' ', labelEnd) ;
    }
    const size_t indent = line.find_first_not_of(' ');
    const size_t last = line.find_last_not_of(' ', labelEnd);
    row.level = static_cast<int>(indent / 2);
    row.label = line.substr(indent, last + 1 - indent);
    rows.push_back(row);
  }
  return rows;
}

std::vector<std::string> TreePaths(const std::vector<TreeRow>& rows) {
  std::vector<std::string> paths, stack;
  for (const TreeRow& row : rows) {
    // Cuts the stack back to the row's ancestors: after A and A/B, a C at level 1 gives A/C. A
    // skipped level is filled with an empty part, as in A//C.
    stack.resize(static_cast<size_t>(row.level));
    stack.push_back(row.label);
    std::string path;
    for (const std::string& part : stack) path += (path.empty() ? "" : "/") + part;
    paths.push_back(path);
  }
  return paths;
}

}  // namespace tamrisk::testing

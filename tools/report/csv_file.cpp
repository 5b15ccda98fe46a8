#include "tools/report/csv_file.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <system_error>

#include "tools/report/parse_number.h"

namespace tamrisk::report {
namespace {

std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    const size_t comma = line.find(',', start);
    if (comma == std::string_view::npos) {
      fields.push_back(line.substr(start));
      return fields;
    }
    fields.push_back(line.substr(start, comma - start));
    start = comma + 1;
  }
}

std::string JoinNames(const std::vector<std::string_view>& names) {
  std::string text;
  for (std::string_view name : names) {
    if (!text.empty()) text += ", ";
    text += name;
  }
  return text;
}

}  // namespace

std::optional<CsvFile> CsvFile::Read(const std::filesystem::path& path, std::string name, bool required,
                                     Warnings& warnings) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    if (required) warnings.Add(name + ": missing");
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  std::string text;
  const auto size = std::filesystem::file_size(path, error);
  if (in && !error) {
    text.resize(static_cast<size_t>(size));
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
  }
  if (!in && !in.eof()) {
    warnings.Add(name + ": cannot be read");
    return std::nullopt;
  }
  if (text.empty()) {
    warnings.Add(name + ": empty (no header)");
    return std::nullopt;
  }
  CsvFile file = FromText(std::move(name), std::move(text));
  if (file.headerCut_) warnings.Add(file.name_ + " line 1: the file ends inside the header");
  return file;
}

CsvFile CsvFile::FromText(std::string name, std::string text) {
  CsvFile file;
  file.name_ = std::move(name);
  file.text_ = std::move(text);
  file.SplitHeader();
  return file;
}

void CsvFile::SplitHeader() {
  std::string_view text = text_;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a byte-order mark from an editor
  const size_t end = text.find('\n');
  headerCut_ = end == std::string_view::npos;
  std::string_view header = text.substr(0, end);
  bodyStart_ = headerCut_ ? text_.size() : static_cast<size_t>(header.data() - text_.data()) + end + 1;
  if (header.ends_with('\r')) header.remove_suffix(1);
  columns_ = SplitFields(header);
}

int CsvFile::Find(std::string_view column) const {
  const auto found = std::find(columns_.begin(), columns_.end(), column);
  return found == columns_.end() ? -1 : static_cast<int>(found - columns_.begin());
}

bool CsvFile::CheckHeader(std::string_view expected, Warnings& warnings) const {
  while (expected.ends_with('\n') || expected.ends_with('\r')) expected.remove_suffix(1);
  const std::vector<std::string_view> known = SplitFields(expected);
  if (known == columns_) return true;
  std::vector<std::string_view> missing, added;
  for (std::string_view name : known)
    if (Find(name) < 0) missing.push_back(name);
  for (std::string_view name : columns_)
    if (std::find(known.begin(), known.end(), name) == known.end()) added.push_back(name);
  std::string text = name_ + " line 1: the header is not this version's (";
  if (!missing.empty()) text += "missing: " + JoinNames(missing);
  if (!missing.empty() && !added.empty()) text += "; ";
  if (!added.empty()) text += "added: " + JoinNames(added);
  if (missing.empty() && added.empty()) text += "columns in another order";
  text += "); columns are read by name";
  warnings.Add(std::move(text));
  return false;
}

bool CsvFile::Require(std::initializer_list<std::string_view> columns, std::string_view what,
                      Warnings& warnings) const {
  std::vector<std::string_view> missing;
  for (std::string_view name : columns)
    if (Find(name) < 0) missing.push_back(name);
  if (missing.empty()) return true;
  warnings.Add(name_ + " line 1: no column " + JoinNames(missing) + "; " + std::string(what) + " not shown");
  return false;
}

std::string_view CsvRow::Field(int column) const {
  return column >= 0 && static_cast<size_t>(column) < fields_.size() ? fields_[static_cast<size_t>(column)]
                                                                      : std::string_view();
}

bool CsvRow::Number(int column, double& out) {
  if (column < 0) return true;
  return ParseDouble(fields_[static_cast<size_t>(column)], out) || NotANumber(column);
}

bool CsvRow::Integer(int column, int64_t& out) {
  if (column < 0) return true;
  return ParseInt64(fields_[static_cast<size_t>(column)], out) || NotANumber(column);
}

bool CsvRow::NotANumber(int column) {
  const auto c = static_cast<size_t>(column);
  return Fail(std::string(file_->Columns()[c]) + " is \"" + std::string(fields_[c]) + "\", not a number");
}

bool CsvRow::Fail(std::string problem) {
  problem_ = std::move(problem);
  return false;
}

CsvRows::CsvRows(const CsvFile& file, Warnings& warnings) : file_(file), warnings_(warnings), at_(file.bodyStart_) {}

bool CsvRows::Next(CsvRow& row) {
  const std::string& text = file_.text_;
  const size_t expected = file_.columns_.size();
  while (at_ < text.size()) {
    ++line_;
    const char* start = text.data() + at_;
    const void* newline = std::memchr(start, '\n', text.size() - at_);
    const size_t length = newline ? static_cast<size_t>(static_cast<const char*>(newline) - start) : text.size() - at_;
    at_ += length + 1;
    std::string_view line(start, length);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) continue;
    if (newline == nullptr) {
      // Every row is written with its line feed: without one, the writer was stopped inside it.
      Skip(line_, "the file ends inside this row (cut off when the game stopped); row skipped");
      return false;
    }
    row.file_ = &file_;
    row.line_ = line_;
    row.fields_.clear();
    size_t fieldStart = 0;
    for (size_t comma; (comma = line.find(',', fieldStart)) != std::string_view::npos; fieldStart = comma + 1)
      row.fields_.push_back(line.substr(fieldStart, comma - fieldStart));
    row.fields_.push_back(line.substr(fieldStart));
    if (row.fields_.size() != expected) {
      Skip(line_, std::to_string(row.fields_.size()) + " columns, expected " + std::to_string(expected) +
                      "; row skipped");
      continue;
    }
    return true;
  }
  return false;
}

void CsvRows::Reject(const CsvRow& row) { Skip(row.line_, row.problem_ + "; row skipped"); }

void CsvRows::Skip(size_t line, const std::string& problem) {
  if (++skipped_ <= kWarningsShown) warnings_.Add(file_.name_ + " line " + std::to_string(line) + ": " + problem);
}

void CsvRows::Finish() {
  if (finished_) return;
  finished_ = true;
  if (skipped_ > kWarningsShown)
    warnings_.Add(file_.name_ + ": " + std::to_string(skipped_) + " rows skipped in all (the first " +
                  std::to_string(kWarningsShown) + " are listed)");
}

}  // namespace tamrisk::report

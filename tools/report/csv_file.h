#pragma once
// A report CSV read whole. Columns are found by the header's names, so a
// newer version's added column changes nothing; rows are split at commas (the
// plugin's fields never hold one). Rows that cannot be read are skipped with a
// warning naming the file and line; the rest of the file is still read.
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/report/report_warnings.h"

namespace tamrisk::report {

class CsvFile {
 public:
  // nullopt when the file is absent or unreadable; "absent" is a warning only
  // when the file is required.
  static std::optional<CsvFile> Read(const std::filesystem::path& path, std::string name, bool required,
                                     Warnings& warnings);
  // The same from text in memory.
  static CsvFile FromText(std::string name, std::string text);

  // The columns are views of the text, which a move of a short string copies.
  CsvFile(CsvFile&& other) : name_(std::move(other.name_)), text_(std::move(other.text_)) { SplitHeader(); }
  CsvFile& operator=(CsvFile&& other) {
    name_ = std::move(other.name_);
    text_ = std::move(other.text_);
    SplitHeader();
    return *this;
  }

  const std::string& Name() const { return name_; }
  const std::vector<std::string_view>& Columns() const { return columns_; }
  int Find(std::string_view column) const;  // -1 when absent

  // Warns when the header is not the given one (this version's): which of its
  // columns are missing and which were added. True when they are the same.
  bool CheckHeader(std::string_view expected, Warnings& warnings) const;
  // Warns and returns false when any of the columns is missing ("... not shown").
  bool Require(std::initializer_list<std::string_view> columns, std::string_view what, Warnings& warnings) const;

 private:
  friend class CsvRows;
  CsvFile() = default;
  void SplitHeader();

  std::string name_;
  std::string text_;
  std::vector<std::string_view> columns_;
  size_t bodyStart_ = 0;  // first byte after the header line
  bool headerCut_ = false;
};

// One row's fields, and why it cannot be used when it cannot.
class CsvRow {
 public:
  size_t Line() const { return line_; }
  size_t Size() const { return fields_.size(); }
  // "" for column -1 (a column the file does not have).
  std::string_view Field(int column) const;
  // For column -1 the value is left as it is: a column missing from the
  // header was already warned about, and its default stands.
  bool Number(int column, double& out);
  bool Integer(int column, int64_t& out);
  // Records why the row is skipped, for CsvRows::Reject.
  bool Fail(std::string problem);

 private:
  friend class CsvRows;
  bool NotANumber(int column);

  const CsvFile* file_ = nullptr;
  size_t line_ = 0;
  std::vector<std::string_view> fields_;
  std::string problem_;
};

// The rows of a file that have the header's column count, in order.
class CsvRows {
 public:
  static constexpr size_t kWarningsShown = 10;  // per file; the rest are counted

  CsvRows(const CsvFile& file, Warnings& warnings);
  ~CsvRows() { Finish(); }
  CsvRows(const CsvRows&) = delete;
  CsvRows& operator=(const CsvRows&) = delete;

  bool Next(CsvRow& row);
  // Skips a row the caller could not use (its Problem), with a warning.
  void Reject(const CsvRow& row);
  // The count of skipped rows beyond those shown, once.
  void Finish();
  size_t Skipped() const { return skipped_; }

 private:
  void Skip(size_t line, const std::string& problem);

  const CsvFile& file_;
  Warnings& warnings_;
  size_t at_;
  size_t line_ = 1;
  size_t skipped_ = 0;
  bool finished_ = false;
};

}  // namespace tamrisk::report

#include "tests/tools/report/report_fixture.h"

#include <atomic>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <vector>

#include "profiler/frame_report.h"
#include "profiler/zone_report.h"

namespace tamrisk::report::testing {
namespace {

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
  return fields;
}

}  // namespace

TempFolder::TempFolder() {
  static std::atomic<int> counter{0};
  path_ = std::filesystem::temp_directory_path() /
          ("tamrisk-report-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
  std::error_code error;
  std::filesystem::remove_all(path_, error);
}

void TempFolder::Write(const std::string& name, const std::string& text) const {
  std::ofstream(path_ / name, std::ios::binary) << text;
}

std::string TempFolder::Read(const std::string& name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string FramesHeader() { return FramesCsvHeader(); }
std::string WindowsHeader() { return kWindowsCsvHeader; }
std::string ZonesHeader() { return kZonesCsvHeader; }

std::string FrameRow(const std::map<std::string, std::string>& values) {
  std::string header = FramesCsvHeader();
  header.pop_back();
  std::string row;
  for (const std::string& column : Split(header)) {
    const auto found = values.find(column);
    std::string value = column == "session_tick" ? "-1" : column == "rendered" || column == "limit_fps" ? "1" : "0";
    if (found != values.end()) value = found->second;
    row += (row.empty() ? "" : ",") + value;
  }
  return row + "\n";
}

}  // namespace tamrisk::report::testing

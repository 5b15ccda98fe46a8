#pragma once
// Keeps everything a report window writes, per file, and the log lines.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "profiler/report_writer.h"

namespace tamrisk::testing {

class RecordingWriter : public ReportWriter {
 public:
  void Append(ReportFileId file, std::string_view text) override {
    files[file] += text;
    ++appends[file];
  }
  void Rewrite(ReportFileId file, std::string_view text) override { files[file] = std::string(text); }
  void Log(int level, std::string_view line) override { log.emplace_back(level, std::string(line)); }

  std::map<ReportFileId, std::string> files;
  std::map<ReportFileId, int> appends;
  std::vector<std::pair<int, std::string>> log;
};

}  // namespace tamrisk::testing

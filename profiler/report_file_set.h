#pragma once
// The reporter's own files beside the DLL, created at start with their headers:
// ".zones.csv", ".tracked.csv", ".windows.csv" with the zone profiler,
// ".gpuzones.csv" (between the first two) when GPU zones run as well,
// ".frames.csv" with the frame trace, ".census.csv" with the census,
// ".jobs.csv", ".scripts.csv" and ".newton.csv" with their probes, and
// ".zones.txt", created anew each window.
#include <memory>
#include <string>

#include "core/install_results.h"
#include "profiler/report_file.h"
#include "profiler/report_writer.h"

namespace tamrisk {

class ReportFileSet : public ReportWriter {
 public:
  ReportFileSet(const std::wstring& basePath, const InstallResults& results, ReportFileOpener open,
                ReportErrorText errorText, ReportLog log);

  void BeginWindow(uint64_t window) override { window_ = window; }
  void Append(ReportFileId file, std::string_view text) override;
  void Rewrite(ReportFileId file, std::string_view text) override;
  void Log(int level, std::string_view line) override { log_(level, line); }

  const ReportFile* File(ReportFileId file) const { return Find(file); }

 private:
  std::unique_ptr<ReportFile> Create(const std::wstring& suffix, std::string_view header) const;
  ReportFile* Find(ReportFileId file) const;

  std::wstring basePath_;
  ReportFileOpener open_;
  ReportErrorText errorText_;
  ReportLog log_;
  uint64_t window_ = 0;
  std::unique_ptr<ReportFile> zones_, gpuZones_, tracked_, windows_, frames_, census_, jobs_, scripts_, newton_,
      zonesText_;
};

}  // namespace tamrisk

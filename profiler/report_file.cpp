/*
 * Writes text to one target and counts the windows whose text was lost. Append and Rewrite both go
 * through Write, which puts a header that failed earlier in front of the next rows and logs the
 * first failure.
 */
#include "profiler/report_file.h"

#include "core/log_format.h"

namespace tamrisk {

ReportFile::ReportFile(std::string name, std::unique_ptr<AppendTarget> target, std::string_view header,
                       ReportErrorText errorText)
    : name_(std::move(name)), target_(std::move(target)), errorText_(std::move(errorText)) {
  uint32_t error = 0;
  if (target_ && !appender_.Append(*target_, header, error)) pendingHeader_ = header;
}

bool ReportFile::Append(std::string_view rows, uint64_t window, const ReportLog& log) {
  if (!target_ || rows.empty()) return true;
  return Write(rows, window, log);
}

bool ReportFile::Rewrite(std::unique_ptr<AppendTarget> target, std::string_view text, uint64_t window,
                         const ReportLog& log) {
  // Reported as success, so a file that could not be opened adds nothing to the dropped windows.
  if (!target) return true;
  target_ = std::move(target);
  appender_ = WholeAppender();
  const bool written = Write(text, window, log);
  target_.reset();
  return written;
}

bool ReportFile::Write(std::string_view rows, uint64_t window, const ReportLog& log) {
  uint32_t error = 0;
  bool written;
  if (pendingHeader_.empty()) {
    written = appender_.Append(*target_, rows, error);
  } else {
    // Header and rows go out in one append; if it fails, pendingHeader_ is kept and the next
    // window tries again with its own rows.
    std::string piece = pendingHeader_;
    piece += rows;
    written = appender_.Append(*target_, piece, error);
    if (written) pendingHeader_.clear();
  }
  if (written) return true;
  ++droppedWindows_;
  // Without a log the flag stays unset, so a later failure can still be reported.
  if (!warned_ && log) {
    warned_ = true;
    const std::string reason = error == kShortWrite ? "short write" : errorText_ ? errorText_(error) : "error";
    log(kWarn, "Report file " + name_ + ": cannot write (" + reason + "); rows of window " + std::to_string(window) +
                   " dropped");
  }
  return false;
}

}  // namespace tamrisk

#pragma once
// One report file: created with its header, then one append of whole rows per
// window. A window whose rows cannot be written whole (a full disk) is cut back
// off the file, so it always holds whole rows under its header; the dropped
// windows are counted and the first one is logged once per file and run.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/whole_append.h"

namespace tamrisk {

using ReportLog = std::function<void(int level, std::string_view line)>;
// Describes a write error of the file system ("error 112: ..."); kShortWrite for a short write.
using ReportErrorText = std::function<std::string(uint32_t error)>;
// Creates a file anew for writing (replacing an old one); null when it cannot.
using ReportFileOpener = std::function<std::unique_ptr<AppendTarget>(const std::wstring& path)>;

class ReportFile {
 public:
  // `name` is how the log names the file. A null `target` is a file that could not
  // be created: its appends are skipped silently. A header that cannot be written
  // goes out with the next window's rows instead.
  ReportFile(std::string name, std::unique_ptr<AppendTarget> target, std::string_view header,
             ReportErrorText errorText);

  // Appends one window's rows; false when they were dropped.
  bool Append(std::string_view rows, uint64_t window, const ReportLog& log);
  // Replaces the whole content with `text` in a file created anew (and closed after).
  bool Rewrite(std::unique_ptr<AppendTarget> target, std::string_view text, uint64_t window, const ReportLog& log);

  bool IsOpen() const { return target_ != nullptr; }
  uint64_t DroppedWindows() const { return droppedWindows_; }

 private:
  bool Write(std::string_view rows, uint64_t window, const ReportLog& log);

  std::string name_;
  std::unique_ptr<AppendTarget> target_;
  std::string pendingHeader_;
  ReportErrorText errorText_;
  WholeAppender appender_;
  uint64_t droppedWindows_ = 0;
  bool warned_ = false;
};

}  // namespace tamrisk

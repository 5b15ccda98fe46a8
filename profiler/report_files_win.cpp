/*
 * Opens report files through Win32 and hands them to ReportFile objects, which do the writing.
 * Appending and rewriting also pass the current window number and the log function along, so a
 * write problem can be logged with its window.
 */
#include <windows.h>

#include "core/append_target_win.h"
#include "core/log.h"
#include "core/paths.h"
#include "profiler/report_files.h"
#include "profiler/reporter.h"

namespace tamrisk {

std::unique_ptr<AppendTarget> OpenReportTarget(const std::wstring& path) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  // CreateFileW signals failure with INVALID_HANDLE_VALUE, not null, so the value is translated
  // for callers that test the pointer.
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<HandleTarget>(file, true);
}

ReportHandle CreateReportFile(const std::wstring& path, std::string_view header) {
  std::unique_ptr<AppendTarget> target = OpenReportTarget(path);
  if (!target) return nullptr;
  return new ReportFile(WideToUtf8(FileNameOf(path)), std::move(target), header, SystemErrorText);
}

void AppendReport(ReportHandle file, std::string_view text) {
  if (file != nullptr) file->Append(text, CurrentReportWindow(), LogNarrow);
}

ReportHandle CreateRewrittenReportFile(const std::wstring& path) {
  return new ReportFile(WideToUtf8(FileNameOf(path)), nullptr, "", SystemErrorText);
}

void RewriteReport(ReportHandle file, const std::wstring& path, std::string_view text) {
  if (file != nullptr) file->Rewrite(OpenReportTarget(path), text, CurrentReportWindow(), LogNarrow);
}

}  // namespace tamrisk

#include <windows.h>

#include "profiler/report_files.h"

namespace tamrisk {
namespace {

void WriteAll(HANDLE file, std::string_view text) {
  while (!text.empty()) {
    DWORD written = 0;
    const DWORD chunk = text.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(text.size());
    if (!WriteFile(file, text.data(), chunk, &written, nullptr) || written == 0) return;
    text.remove_prefix(written);
  }
}

HANDLE CreateForWriting(const std::wstring& path) {
  return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

}  // namespace

ReportHandle CreateReportFile(const std::wstring& path, std::string_view header) {
  const HANDLE file = CreateForWriting(path);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  WriteAll(file, header);
  return file;
}

void AppendReport(ReportHandle file, std::string_view text) {
  if (file != nullptr && !text.empty()) WriteAll(static_cast<HANDLE>(file), text);
}

void RewriteReportFile(const std::wstring& path, std::string_view text) {
  const HANDLE file = CreateForWriting(path);
  if (file == INVALID_HANDLE_VALUE) return;
  WriteAll(file, text);
  CloseHandle(file);
}

}  // namespace tamrisk

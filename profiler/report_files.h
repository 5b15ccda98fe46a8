#pragma once
// The report files beside the DLL: created with their header (replacing an old
// file), then one append per window. A file that could not be created is a null
// handle and every write to it is skipped.
#include <string>
#include <string_view>

namespace tamrisk {

using ReportHandle = void*;

ReportHandle CreateReportFile(const std::wstring& path, std::string_view header);
void AppendReport(ReportHandle file, std::string_view text);
// Creates the file anew with this content and closes it (".zones.txt").
void RewriteReportFile(const std::wstring& path, std::string_view text);

}  // namespace tamrisk

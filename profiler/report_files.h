#pragma once
// The report files beside the DLL: created with their header (replacing an old
// file), then one append of whole rows per window. A file that could not be
// created is a null handle and every write to it is skipped; rows that cannot be
// written whole are cut back off the file and logged once per file.
#include <memory>
#include <string>
#include <string_view>

#include "profiler/report_file.h"

namespace tamrisk {

using ReportHandle = ReportFile*;

// Creates a file anew for writing (sharing read); null when it cannot.
std::unique_ptr<AppendTarget> OpenReportTarget(const std::wstring& path);

ReportHandle CreateReportFile(const std::wstring& path, std::string_view header);
// Appends the current report window's rows.
void AppendReport(ReportHandle file, std::string_view text);

// A file written anew, whole, each time it is reported (nothing is opened yet).
ReportHandle CreateRewrittenReportFile(const std::wstring& path);
// Creates the file at path anew with text as the current window's contents.
void RewriteReport(ReportHandle file, const std::wstring& path, std::string_view text);

}  // namespace tamrisk

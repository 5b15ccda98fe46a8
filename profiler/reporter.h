#pragma once
// The reporter thread: one report window every ReportIntervalSeconds.
#include <cstdint>
#include <string>

#include "core/install_results.h"
#include "core/settings.h"
#include "profiler/node_catalogue.h"
#include "profiler/report_writer.h"

namespace tamrisk {

// Creates the report files and starts the thread (below normal priority).
// Reasons: "CreateEvent failed for the reporter", "CreateThread failed for the reporter".
bool StartReporter(const Settings& settings, const std::wstring& basePath, const InstallResults& results,
                   std::wstring& reason);

// Closes the current window at once, waits up to the timeout for it to be
// written, and ends the reporter. Returns at once when no reporter runs.
void FlushReport(uint32_t timeoutMs);

// The window being written (0 before the first): for the WARN of a report file
// that cannot be written.
uint64_t CurrentReportWindow();

// For the feature reports, on the reporter thread: a node's path as last read.
std::string ZonePath(uint32_t slot);
// The nodes the reporter knows (its zone selection); null before it starts.
const NodeCatalogue* ReporterCatalogue();
// Appends a window's rows to one of the reporter's own files.
void AppendReporterFile(ReportFileId file, std::string_view text);

}  // namespace tamrisk

#pragma once
// The page's scripts and styles, embedded at build time from tools/report/web
// (uPlot's dist files from npm, and the page's own glue).
#include <string_view>

namespace tamrisk::report {

std::string_view UplotJs();
std::string_view UplotCss();
std::string_view ReportJs();
std::string_view ReportCss();

}  // namespace tamrisk::report

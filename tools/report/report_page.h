#pragma once
// The report as one self-contained HTML page: uPlot, the page's script and
// styles and the run's data all inline. Its content security policy allows
// no request at all, so the page works offline and cannot reach out.
#include <string>
#include <string_view>

namespace tamrisk::report {

std::string ReportPageHtml(std::string_view title, std::string_view dataJson);

}  // namespace tamrisk::report

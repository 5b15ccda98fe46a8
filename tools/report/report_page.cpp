#include "tools/report/report_page.h"

#include "tools/report/web_assets.h"

namespace tamrisk::report {
namespace {

std::string HtmlText(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string ReportPageHtml(std::string_view title, std::string_view dataJson) {
  std::string page;
  page.reserve(dataJson.size() + UplotJs().size() + ReportJs().size() + 8192);
  page += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
          "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
          "script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data:\">\n"
          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  page += HtmlText(title);
  page += "</title>\n<style>\n";
  page += UplotCss();
  page += "\n</style>\n<style>\n";
  page += ReportCss();
  page += "\n</style>\n</head>\n<body>\n<div id=\"report\"><noscript>This report needs JavaScript.</noscript></div>\n"
          "<script type=\"application/json\" id=\"report-data\">";
  // The data's strings have no "<" (see JsonWriter), so nothing in it ends the element.
  page += dataJson;
  page += "</script>\n<script>\n";
  page += UplotJs();
  page += "\n</script>\n<script>\n";
  page += ReportJs();
  page += "\n</script>\n</body>\n</html>\n";
  return page;
}

}  // namespace tamrisk::report

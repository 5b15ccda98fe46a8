// tamrisk-report: one HTML page from the plugin's report files (see report_cli.h).
#include <string>
#include <vector>

#include "tools/report/report_cli.h"
#include "tools/report/run_folder.h"

#ifdef _WIN32
// Wide arguments, so that folder names in any language arrive whole.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(tamrisk::report::Utf8OfPath(std::filesystem::path(argv[i])));
  return tamrisk::report::RunReportTool(args, stdout, stderr);
}
#else
int main(int argc, char** argv) {
  return tamrisk::report::RunReportTool(std::vector<std::string>(argv + 1, argv + argc), stdout, stderr);
}
#endif

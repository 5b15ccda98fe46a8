#pragma once
// The command line of tamrisk-report:
//   tamrisk-report FOLDER [--base NAME] [--output PAGE.html]
//   tamrisk-report --compare A B [--base NAME] [--output PAGE.html]
//   tamrisk-report FOLDER --presentmon OUT.csv [--base NAME]
// Exit 0 when the one output file was written (warnings or not), 1 when
// nothing usable was found or the output cannot be written, 2 for a command
// line it does not understand.
#include <cstdio>
#include <string>
#include <vector>

namespace tamrisk::report {

// args without the program's name, UTF-8.
int RunReportTool(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace tamrisk::report

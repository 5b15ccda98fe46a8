#include "tools/report/report_warnings.h"

namespace tamrisk::report {

void Warnings::Add(std::string line) {
  if (echo_ != nullptr) std::fprintf(echo_, "tamrisk-report: %s%s\n", prefix_.c_str(), line.c_str());
  lines_.push_back(std::move(line));
}

}  // namespace tamrisk::report

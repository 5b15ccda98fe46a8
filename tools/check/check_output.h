#pragma once
// The build check's two forms: a table for people and JSON for scripts.
#include <string>

#include "tools/check/build_check.h"

namespace tamrisk::check {

std::string FormatText(const BuildReport& report, const std::string& file);
std::string FormatJson(const BuildReport& report, const std::string& file);

// A one-line JSON object for a file that is no image: {"file": ..., "error": ...}.
std::string FormatJsonError(const std::string& file, const std::string& error);

}  // namespace tamrisk::check

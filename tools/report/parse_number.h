#pragma once
// Numbers of the report files' fields, read whole (a field with anything else
// in it is not a number) and fast: the plugin writes plain fixed-point text.
#include <cstdint>
#include <string_view>

namespace tamrisk::report {

bool ParseDouble(std::string_view text, double& out);
bool ParseInt64(std::string_view text, int64_t& out);

}  // namespace tamrisk::report

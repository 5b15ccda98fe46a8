#pragma once
// Numbers as short text: fixed decimals without trailing zeros ("16.667",
// "60", "-0.5"), for the page's data and the tables' sums.
#include <string>

namespace tamrisk {

// Not finite: "null" (JSON's own). Beyond what fixed decimals hold exactly:
// the shortest text that reads back as the value.
void AppendNumber(std::string& out, double value, int decimals);
std::string NumberText(double value, int decimals);

}  // namespace tamrisk

#pragma once
// The paths file: one watched field per line, "class<TAB>path<TAB>size".
// Lines that cannot be read, paths that do not parse and paths past a class's
// 128th are skipped; a size outside 1 to 64 becomes 64.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "probes/field_path.h"

namespace tamrisk {

constexpr size_t kMaxPathsPerClass = 128;

struct PathsFileLine {
  std::string_view className;
  std::string_view path;
  int64_t size = 0;
};

// The three parts of one line (without its line end); false when they cannot be read.
bool SplitPathsFileLine(std::string_view line, PathsFileLine& parts);

// The paths of each listed class, in list order and file order, with their
// lag buffer offsets (the running sum of the sizes). A class listed twice gets
// the paths in both places.
std::vector<std::vector<FieldPath>> ReadPathsFile(std::string_view text, const std::vector<std::string>& classes);

}  // namespace tamrisk

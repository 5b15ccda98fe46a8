/*
 * Turns a SavedState into text and back. ParseSave finds values by key, so the order of the lines
 * after the first is free and unknown lines are skipped.
 */
#include "standin/engine/save_file.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace standin {
namespace {

constexpr char kFirstLine[] = "standin-save 1";

}  // namespace

// Nine significant digits give a float back exactly, seventeen a double.
std::string FormatSave(const SavedState& state) {
  char text[512];
  std::snprintf(text, sizeof text, "%s\nclock=%.17g\nx=%.9g\ny=%.9g\nz=%.9g\nyaw=%.9g\npitch=%.9g\n", kFirstLine,
                state.gameClock, state.position[0], state.position[1], state.position[2], state.yaw, state.pitch);
  return text;
}

// state is written only after all six values are found, so a failed parse leaves it untouched.
// When a key repeats, its last line decides.
bool ParseSave(const std::string& text, SavedState& state) {
  std::istringstream lines(text);
  std::string line;
  if (!std::getline(lines, line) || line != kFirstLine) return false;
  struct Field {
    const char* key;
    double value;
    bool found;
  } fields[] = {{"clock", 0, false}, {"x", 0, false}, {"y", 0, false}, {"z", 0, false}, {"yaw", 0, false}, {"pitch", 0, false}};
  while (std::getline(lines, line)) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    for (Field& field : fields) {
      if (line.compare(0, eq, field.key) != 0) continue;
      char* end = nullptr;
      field.value = std::strtod(line.c_str() + eq + 1, &end);
      // strtod leaves end where it started when there is no number, so "x=" counts as missing,
      // while "x=3abc" gives 3.
      field.found = end != line.c_str() + eq + 1;
    }
  }
  for (const Field& field : fields)
    if (!field.found) return false;
  // The indexes follow the order of the fields table, so the two must change together.
  state.gameClock = fields[0].value;
  for (int i = 0; i < 3; ++i) state.position[i] = static_cast<float>(fields[1 + i].value);
  state.yaw = static_cast<float>(fields[4].value);
  state.pitch = static_cast<float>(fields[5].value);
  return true;
}

}  // namespace standin

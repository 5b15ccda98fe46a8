/*
 * Parses the step list into parameter sets and walks through them as a cycle. Commas separate
 * steps and spaces separate a step's tokens. First must run before AfterWindow, which moves on
 * from the current index and would otherwise begin with step 1.
 */
#include "profiler/experiment_schedule.h"

namespace tamrisk {
namespace {

// Empty parts are kept, so an empty text gives one empty part; both callers skip those.
std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : text) {
    if (c == separator) {
      parts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  parts.push_back(current);
  return parts;
}

int32_t LeadingNumber(std::string_view digits) {
  int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') break;
    if (value < 1000000000) value = value * 10 + (c - '0');
  }
  return static_cast<int32_t>(value);
}

// "t8 u0" gives t 8, u 0 and the name "T8+U0", while j keeps its default.
ExperimentStep ParseStep(const std::string& text) {
  ExperimentStep step;
  std::string name;
  for (const std::string& token : Split(text, ' ')) {
    if (token.size() < 2 || token == "base") continue;
    const int32_t number = LeadingNumber(std::string_view(token).substr(1));
    switch (token[0]) {
      case 't': step.t = number; break;
      case 'j': step.j = number; break;
      case 'u': step.u = number != 0 ? 1 : 0; break;
      // Continues the token loop, so an unknown token does not reach the name.
      default: continue;
    }
    if (!name.empty()) name += '+';
    name += static_cast<char>(token[0] - 'a' + 'A');
    name.append(token, 1);
  }
  step.name = name.empty() ? "base" : name;
  return step;
}

}  // namespace

std::vector<ExperimentStep> ParseExperimentSteps(std::wstring_view steps) {
  std::string narrow;
  for (wchar_t c : steps) narrow += static_cast<char>(static_cast<unsigned char>(c & 0xFF));
  std::vector<ExperimentStep> parsed;
  for (const std::string& text : Split(narrow, ','))
    if (!text.empty()) parsed.push_back(ParseStep(text));
  return parsed;
}

std::string ExperimentSchedule::JoinedNames() const {
  std::string joined;
  for (size_t i = 0; i < steps_.size(); ++i) {
    if (i) joined += ", ";
    joined += steps_[i].name;
  }
  return joined;
}

const ExperimentStep* ExperimentSchedule::First() {
  if (steps_.empty()) return nullptr;
  index_ = 0;
  current_ = steps_[0].name;
  return &steps_[0];
}

const ExperimentStep* ExperimentSchedule::AfterWindow(uint64_t window) {
  // With 3 windows per step, windows 3, 6 and 9 move on; the constructor keeps the divisor at 1 or
  // more.
  if (steps_.empty() || window % stepWindows_ != 0) return nullptr;
  index_ = (index_ + 1) % steps_.size();
  current_ = steps_[index_].name;
  return &steps_[index_];
}

}  // namespace tamrisk

#pragma once
// Replays the plugin's start-up decisions on an executable file: the "Host PE:"
// line, the build verdict, and for every feature each check it makes with the
// result the plugin would come to.
#include <cstdint>
#include <string>
#include <vector>

#include "host/image_file.h"
#include "tools/check/feature_checks.h"

namespace tamrisk::check {

struct RuleResult {
  const Rule* rule = nullptr;
  std::string kind;     // "code", "operand", "slot", "class", "classes", "global", "import"
  std::string what;
  uint64_t rva = 0;     // where the check reads (0 when it has no fixed place)
  bool ok = false;
  bool chained = false;  // matched behind another mod's jump, and the feature hooks on top
  std::string result;    // "match", "mismatch at +3: expected 48, found 90", ...
  std::string note;      // e.g. an unconfirmed pattern
};

struct FeatureResult {
  const FeatureChecks* feature = nullptr;
  std::vector<RuleResult> rules;
  std::string state;  // "on", "on (chained ...)", "on without: ...", "off: ..."
  bool on = false;
};

struct ClassResult {
  std::string name;
  int32_t offset = 0;
  bool found = false;
  uint64_t vtableRva = 0;
  uint32_t slots = 0;
  std::vector<std::string> bases;
};

struct BuildReport {
  std::string hostPeLine;
  std::string verdictLine;
  bool supported = false;  // the plugin would install its features
  std::vector<std::string> warnings;
  size_t vtables = 0;      // in the type information
  std::vector<FeatureResult> features;
  std::vector<ClassResult> classes;
};

// Exit codes of the tool.
inline constexpr int kSupportedBuild = 0;
inline constexpr int kOtherBuild = 1;
inline constexpr int kNotAnImage = 2;

BuildReport CheckBuild(const MappedImage& image);

}  // namespace tamrisk::check

#include "tools/report/run_folder.h"

#include <algorithm>
#include <system_error>

namespace tamrisk::report {

std::filesystem::path PathOfUtf8(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string Utf8OfPath(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::vector<std::string> BaseNamesIn(const std::filesystem::path& folder) {
  static const std::string kSuffixes[] = {".frames.csv", ".windows.csv", ".zones.csv", ".tracked.csv"};
  std::vector<std::string> names;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (!it->is_regular_file(error)) continue;
    const std::string file = Utf8OfPath(it->path().filename());
    for (const std::string& suffix : kSuffixes) {
      if (file.size() > suffix.size() && file.ends_with(suffix)) {
        const std::string base = file.substr(0, file.size() - suffix.size());
        if (std::find(names.begin(), names.end(), base) == names.end()) names.push_back(base);
      }
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<std::string> ChooseBaseName(const std::vector<std::string>& found, const std::string& asked,
                                          std::string& reason) {
  if (!asked.empty()) return asked;
  if (found.size() == 1) return found.front();
  if (std::find(found.begin(), found.end(), "Tamrisk") != found.end()) return "Tamrisk";
  if (found.empty()) {
    reason = "no report files (NAME.frames.csv, NAME.windows.csv, NAME.zones.csv or NAME.tracked.csv)";
    return std::nullopt;
  }
  reason = "report files of several plugins (";
  for (size_t i = 0; i < found.size(); ++i) reason += (i ? ", " : "") + found[i];
  reason += "); choose one with --base NAME";
  return std::nullopt;
}

}  // namespace tamrisk::report

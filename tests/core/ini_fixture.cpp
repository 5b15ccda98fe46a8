#include "tests/core/ini_fixture.h"

#ifdef _WIN32
#include <windows.h>

#include <fstream>
#else
#include <map>
#include <sstream>
#endif

namespace tamrisk::testing {

#ifdef _WIN32

Settings ReadIniText(const std::string& iniText) {
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  wchar_t path[MAX_PATH];
  GetTempFileNameW(folder, L"ini", 0, path);
  {
    std::ofstream file(path, std::ios::binary);
    file << iniText;
  }
  Settings settings = ReadSettings(std::wstring(path));
  DeleteFileW(path);
  return settings;
}

#else

namespace {

std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

class TextIni final : public IniSource {
 public:
  explicit TextIni(const std::string& text) {
    std::istringstream lines(text);
    std::string line, section;
    while (std::getline(lines, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty() && line.front() == '[') {
        section = Lower(line.substr(1, line.find(']') - 1));
        continue;
      }
      const size_t equals = line.find('=');
      if (equals == std::string::npos) continue;
      std::string key = line.substr(0, equals);
      while (!key.empty() && key.back() == ' ') key.pop_back();
      values_[section + "/" + Lower(key)] = Widen(line.substr(equals + 1));
    }
  }
  std::wstring Get(const wchar_t* section, const wchar_t* key) const override {
    std::string name;
    for (const wchar_t* p = section; *p; ++p) name += static_cast<char>(std::tolower(*p));
    name += '/';
    for (const wchar_t* p = key; *p; ++p) name += static_cast<char>(std::tolower(*p));
    const auto found = values_.find(name);
    if (found == values_.end()) return {};
    std::wstring value = found->second;
    if (value.size() > 511) value.resize(511);  // the system's 512-character buffer
    return value;
  }

 private:
  std::map<std::string, std::wstring> values_;
};

}  // namespace

Settings ReadIniText(const std::string& iniText) { return ReadSettings(TextIni(iniText)); }

#endif

}  // namespace tamrisk::testing

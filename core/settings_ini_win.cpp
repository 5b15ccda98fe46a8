/*
 * Reads settings from an INI file by putting the Windows profile call behind IniSource, which
 * leaves trimming, parsing and clamping to the ReadSettings that takes a source.
 */
#include <windows.h>

#include "core/settings.h"

namespace tamrisk {
namespace {

class ProfileFile final : public IniSource {
 public:
  explicit ProfileFile(const std::wstring& path) : path_(path) {}
  std::wstring Get(const wchar_t* section, const wchar_t* key) const override {
    wchar_t buffer[512];
    // A missing key yields the empty default; at most 511 characters fit before the terminator.
    const DWORD length = GetPrivateProfileStringW(section, key, L"", buffer, 512, path_.c_str());
    return std::wstring(buffer, length);
  }

 private:
  std::wstring path_;
};

}  // namespace

Settings ReadSettings(const std::wstring& iniPath) { return ReadSettings(ProfileFile(iniPath)); }

}  // namespace tamrisk

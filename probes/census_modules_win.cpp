#include <windows.h>

#include <unordered_map>
#include <vector>

#include "probes/census_modules_win.h"

namespace tamrisk {
namespace {

std::string ModuleNameAt(HMODULE module) {
  std::vector<wchar_t> path(MAX_PATH);
  for (;;) {
    const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return "?";
    if (length < path.size()) return ModuleFileName(std::wstring_view(path.data(), length));
    if (path.size() >= 32768) return "?";
    path.resize(path.size() * 2);
  }
}

}  // namespace

CallerModule FindCallerModule(std::uint64_t address) {
  static std::unordered_map<std::uint64_t, std::string> names;
  HMODULE module = nullptr;
  // Without taking a reference: the name is read at once, and a module that
  // goes away later keeps its cached name.
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(address), &module) ||
      module == nullptr) {
    return {};
  }
  const auto base = reinterpret_cast<std::uint64_t>(module);
  auto found = names.find(base);
  if (found == names.end()) found = names.emplace(base, ModuleNameAt(module)).first;
  return {found->second, base};
}

}  // namespace tamrisk

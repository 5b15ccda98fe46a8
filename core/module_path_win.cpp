/*
 * Retries with a doubled buffer until the path fits.
 */
#include "core/module_path_win.h"

#include <vector>

namespace tamrisk {

std::wstring ReadModulePath(HMODULE module) {
  for (DWORD size = 1024; size < 32768; size *= 2) {
    std::vector<wchar_t> buffer(size);
    const DWORD length = GetModuleFileNameW(module, buffer.data(), size);
    if (length == 0) return {};
    // A cut path fills the buffer: 1023 or 1024 from the first pass leads to 2048.
    if (length < size - 1) return std::wstring(buffer.data(), length);
  }
  return {};
}

}  // namespace tamrisk

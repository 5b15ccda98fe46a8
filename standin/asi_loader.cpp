/*
 * Loads plugins from the executable's folder, first those found by pattern, then the extra names
 * in their given order. A file that fails to load is skipped and not counted.
 */
#include "standin/asi_loader.h"

#include <string>

namespace standin {

int LoadAsiPlugins(const std::vector<std::wstring>& extraFiles) {
  wchar_t exePath[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, exePath, MAX_PATH);
  std::wstring folder(exePath, length);
  // Keeps the trailing separator, so names can be appended directly.
  folder.resize(folder.find_last_of(L"\\/") + 1);

  int loaded = 0;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"*.asi").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if (LoadLibraryW((folder + found.cFileName).c_str())) ++loaded;
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  for (const std::wstring& file : extraFiles) {
    // A trailing "." stops the loader from adding ".dll" to a name without extension.
    const bool hasExtension = file.find(L'.', file.find_last_of(L"\\/") + 1) != std::wstring::npos;
    // "plugin" is loaded as "plugin.", while "plugin.asi" stays as it is.
    if (LoadLibraryW((folder + file + (hasExtension ? L"" : L".")).c_str())) ++loaded;
  }
  return loaded;
}

}  // namespace standin

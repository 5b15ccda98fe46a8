#include "standin/asi_loader.h"

#include <string>

namespace standin {

int LoadAsiPlugins() {
  wchar_t exePath[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, exePath, MAX_PATH);
  std::wstring folder(exePath, length);
  folder.resize(folder.find_last_of(L"\\/") + 1);

  int loaded = 0;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"*.asi").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  do {
    if (LoadLibraryW((folder + found.cFileName).c_str())) ++loaded;
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return loaded;
}

}  // namespace standin

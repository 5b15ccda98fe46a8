/*
 * Cuts paths as plain text without touching the disk, taking either slash as a separator.
 * HostFileNameOf prepares the lower-case name that IsAcceptedHost needs.
 */
#include "core/paths.h"

#include <cwctype>

namespace tamrisk {
namespace {

size_t LastSeparator(std::wstring_view path) { return path.find_last_of(L"\\/"); }

}  // namespace

std::wstring BasePathOf(std::wstring_view dllPath) {
  const size_t dot = dllPath.rfind(L'.');
  const size_t separator = LastSeparator(dllPath);
  if (dot == std::wstring_view::npos) return std::wstring(dllPath);
  // In C:\a.b\plugin the last dot is at 4 and the last separator at 6, so the dot belongs to the
  // folder.
  if (separator != std::wstring_view::npos && dot < separator) return std::wstring(dllPath);
  return std::wstring(dllPath.substr(0, dot));
}

std::wstring FileNameOf(std::wstring_view path) {
  const size_t separator = LastSeparator(path);
  // A path that ends in a separator gives an empty name.
  return std::wstring(separator == std::wstring_view::npos ? path : path.substr(separator + 1));
}

std::wstring HostFileNameOf(std::wstring_view hostPath) {
  std::wstring name = FileNameOf(hostPath);
  for (wchar_t& c : name) c = static_cast<wchar_t>(std::towlower(c));
  return name;
}

bool IsAcceptedHost(std::wstring_view lowerCaseFileName) {
  return lowerCaseFileName == L"amnesiathebunker.exe" || lowerCaseFileName == L"amnesiathebunker_nosteam.exe";
}

std::wstring FolderOf(std::wstring_view path) {
  const size_t separator = LastSeparator(path);
  // The separator stays on, so a file name can be appended directly.
  return separator == std::wstring_view::npos ? std::wstring() : std::wstring(path.substr(0, separator + 1));
}

}  // namespace tamrisk

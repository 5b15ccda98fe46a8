#pragma once
// Names the plugin derives from its own path and the host's.
#include <string>
#include <string_view>

namespace tamrisk {

// The DLL path without its extension: cut at the last "." only when it lies after
// the last "\" or "/", so a folder name holding a "." is never cut.
std::wstring BasePathOf(std::wstring_view dllPath);

// The file name after the last "\" or "/" (the whole path when it has neither).
std::wstring FileNameOf(std::wstring_view path);

// FileNameOf, lower-cased.
std::wstring HostFileNameOf(std::wstring_view hostPath);

// True for the two executables of the game, compared exactly after lower-casing.
bool IsAcceptedHost(std::wstring_view lowerCaseFileName);

// BasePath up to and including its last "\" or "/"; empty when it has none.
std::wstring FolderOf(std::wstring_view path);

}  // namespace tamrisk

#pragma once
#include <windows.h>

#include <string>

namespace tamrisk {

// Full path of a module (null: the executable), growing the buffer while the name
// may have been cut; empty on failure or beyond 32768 characters.
std::wstring ReadModulePath(HMODULE module);

}  // namespace tamrisk

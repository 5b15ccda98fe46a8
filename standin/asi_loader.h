#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace standin {

// Like an ASI loader: maps every *.asi file beside the executable, then each
// extra file named (relative to the executable's folder); returns how many loaded.
int LoadAsiPlugins(const std::vector<std::wstring>& extraFiles = {});

}  // namespace standin

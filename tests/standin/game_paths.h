#pragma once
// Where the build put the stand-in game (a unix path seen through wine's Z:).
#include <string>

namespace standin_test {

inline std::wstring GameDir() { return L"" STANDIN_GAME_DIR; }
inline std::wstring GameExe() { return GameDir() + L"/amnesiathebunker.exe"; }

}  // namespace standin_test

// A stand-in for amnesiathebunker.exe: loads the plugins beside it, then runs a
// frame loop for a given time or number of frames and exits with code 0.
#include <windows.h>

#include <cstdlib>
#include <cwchar>

#include "standin/asi_loader.h"

namespace {

struct Options {
  double seconds = 1.0;
  long frames = 0;  // 0: run for the time instead
};

Options ParseOptions(int argc, wchar_t** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::wcscmp(argv[i], L"--seconds") == 0) options.seconds = std::wcstod(argv[++i], nullptr);
    else if (std::wcscmp(argv[i], L"--frames") == 0) options.frames = std::wcstol(argv[++i], nullptr, 10);
  }
  return options;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const Options options = ParseOptions(argc, argv);
  standin::LoadAsiPlugins();

  const ULONGLONG start = GetTickCount64();
  for (long frame = 0;; ++frame) {
    if (options.frames > 0 ? frame >= options.frames : (GetTickCount64() - start) >= options.seconds * 1000) break;
    Sleep(1);
  }
  return 0;
}

#include "core/init_thread.h"

#include <cstdio>
#include <string>

#include "core/install_results.h"
#include "core/log.h"
#include "core/module_path_win.h"
#include "core/paths.h"
#include "core/settings.h"
#include "profiler/clock.h"

namespace tamrisk {
namespace {

constexpr DWORD kStoppedOnFailure = 1;

struct HostHeader {
  uint16_t machine;
  uint32_t timeStamp;
  uint32_t imageSize;
};

// Read straight from the loaded image's headers; the loader has validated them.
HostHeader ReadHostHeader(HMODULE host) {
  const auto* base = reinterpret_cast<const uint8_t*>(host);
  const uint32_t ntOffset = *reinterpret_cast<const uint32_t*>(base + 0x3C);
  const uint8_t* nt = base + ntOffset;
  return {*reinterpret_cast<const uint16_t*>(nt + 4), *reinterpret_cast<const uint32_t*>(nt + 8),
          *reinterpret_cast<const uint32_t*>(nt + 0x50)};
}

}  // namespace

DWORD WINAPI InitThread(void* module) {
  const std::wstring dllPath = ReadModulePath(static_cast<HMODULE>(module));
  const std::wstring hostPath = ReadModulePath(nullptr);
  if (dllPath.empty()) return kStoppedOnFailure;
  if (!IsAcceptedHost(HostFileNameOf(hostPath))) return 0;

  const std::wstring basePath = BasePathOf(dllPath);
  MoveFileExW((basePath + L".log").c_str(), (basePath + L".previous.log").c_str(), MOVEFILE_REPLACE_EXISTING);
  OpenLog(basePath + L".log");
  LogNarrow(kInfo, FormatNarrow("Tamrisk 1.0.0 (ASI plugin), PID %lu", GetCurrentProcessId()));
  LogLine(kInfo, L"Host: " + hostPath);

  const Settings settings = ReadSettings(basePath + L".ini");
  LogLine(kInfo, L"Settings: " + FormatSettings(settings));
  if (!settings.enabled) {
    LogLine(kInfo, L"Disabled by INI; no hooks installed");
    return 0;
  }

  CalibrateClock();
  LogNarrow(kInfo, FormatNarrow("TSC %f MHz, invariant=%d", TscHz() / 1e6, IsTscInvariant() ? 1 : 0));

  HMODULE hostModule = GetModuleHandleW(nullptr);
  const HostHeader header = ReadHostHeader(hostModule);
  char peLine[160];
  std::snprintf(peLine, sizeof peLine, "Host PE: machine=0x%04X timestamp=0x%08X imageSize=0x%08X",
                unsigned{header.machine}, unsigned{header.timeStamp}, unsigned{header.imageSize});
  LogNarrow(kInfo, peLine);
  if (header.machine != 0x8664) {
    LogLine(kError, L"Not an x64 host; no hooks installed");
    return kStoppedOnFailure;
  }

  InstallResults results;
  results.hostBase = reinterpret_cast<uintptr_t>(hostModule);
  results.hostImageSize = header.imageSize;
  return 0;
}

}  // namespace tamrisk

#include "core/init_thread.h"

#include <cstdio>
#include <string>

#include "core/build_verdict.h"
#include "core/feature_rows_win.h"
#include "core/log.h"
#include "core/module_path_win.h"
#include "core/paths.h"
#include "core/process_claim_win.h"
#include "core/settings.h"
#include "host/hook_installer.h"
#include "host/host_image.h"
#include "pacing/engine_loop_sites.h"
#include "present/rtss_reader_win.h"
#include "probes/sampler.h"
#include "profiler/clock.h"
#include "profiler/reporter.h"

namespace tamrisk {
namespace {

// Thread exit code when an error stops the start; an unaccepted host, a disabled plugin and a
// second copy end with 0.
constexpr DWORD kStoppedOnFailure = 1;

// Read straight from the loaded image's headers; the loader has validated them.
HostHeader ReadHostHeader(HMODULE host) {
  const auto* base = reinterpret_cast<const uint8_t*>(host);
  const uint32_t ntOffset = *reinterpret_cast<const uint32_t*>(base + 0x3C);
  const uint8_t* nt = base + ntOffset;
  // Offsets count from the PE signature: 4 and 8 lie in the file header, and 0x50 is the image
  // size (4 + 20 + 56). It has the same place in 32-bit and 64-bit headers, so it can be read
  // before the machine type is checked.
  return {*reinterpret_cast<const uint16_t*>(nt + 4), *reinterpret_cast<const uint32_t*>(nt + 8),
          *reinterpret_cast<const uint32_t*>(nt + 0x50)};
}

void StartReports(const Settings& settings, const std::wstring& basePath, const InstallResults& results,
                  std::wstring& reason) {
  if (!settings.report) {
    LogLine(kInfo, L"No reports ([Probe] Report = false): the log ends here unless something changes");
    return;
  }
  if (!StartReporter(settings, basePath, results, reason)) LogLine(kError, reason);
}

// The sampler reads the zone profiler's current zone for every sample.
void StartSampler(const Settings& settings, const std::wstring& basePath, InstallState& state) {
  if (!settings.sampler) return;
  if (!state.zoneProfiler) {
    LogLine(kWarn, L"Sampler needs the zone profiler; not started");
    return;
  }
  std::wstring reason;
  state.sampler = InstallSampler(settings, basePath + L".samples.bin", basePath + L".modules.txt", reason);
  if (!state.sampler) LogLine(kError, L"Sampler: " + reason);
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
  // A second copy of the plugin (another file name, or loaded twice by different
  // loaders) would hook the same functions and report nothing of its own.
  if (!ClaimProcess()) {
    LogLine(kWarn, L"Tamrisk is already active in this process; this copy (" + dllPath + L") stays idle");
    return 0;
  }

  CalibrateClock();
  LogNarrow(kInfo, FormatNarrow("TSC %f MHz, invariant=%d", TscHz() / 1e6, IsTscInvariant() ? 1 : 0));

  HMODULE hostModule = GetModuleHandleW(nullptr);
  const HostHeader header = ReadHostHeader(hostModule);
  LogNarrow(kInfo, HostPeLine(header));
  if (header.machine != kX64Machine) {
    LogLine(kError, kNotX64HostLine);
    return kStoppedOnFailure;
  }

  std::wstring reason;
  if (!HookInit(reason)) {
    LogLine(kError, reason);
    return kStoppedOnFailure;
  }
  HostImage image;
  if (!ParseHostImage(hostModule, image)) {
    LogLine(kError, kUnparsedHostLine);
    return kStoppedOnFailure;
  }
  if (!CheckEngineLoop(image.base, reason)) {
    LogLine(kError, UnsupportedBuildLine(reason));
    return kStoppedOnFailure;
  }
  LogLine(kInfo, kSupportedBuildLine);

  InstallState state;
  state.hostBase = reinterpret_cast<uintptr_t>(hostModule);
  state.hostImageSize = header.imageSize;
  InstallFeatures(settings, image, basePath, reason, state);

  if (!EnableAllHooks(reason)) {
    LogLine(kError, reason);
    return kStoppedOnFailure;
  }
  LogLine(kInfo, L"Hooks live");
  StartSampler(settings, basePath, state);
  // RivaTuner's line is in every report window, whatever was installed.
  RegisterRtssReport();
  StartReports(settings, basePath, state, reason);
  return 0;
}

}  // namespace tamrisk

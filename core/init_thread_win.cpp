#include "core/init_thread.h"

#include <cstdio>
#include <string>

#include "core/install_results.h"
#include "core/log.h"
#include "core/module_path_win.h"
#include "core/paths.h"
#include "core/process_claim_win.h"
#include "core/settings.h"
#include "host/engine_state.h"
#include "host/hook_installer.h"
#include "host/host_image.h"
#include "pacing/engine_loop_sites.h"
#include "pacing/lock_step.h"
#include "profiler/clock.h"
#include "profiler/frame_trace_install.h"
#include "profiler/profiler_api.h"
#include "profiler/reporter.h"
#include "profiler/zone_profiler_install.h"
#include "render/core_clock.h"
#include "render/render_thread.h"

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

// Runs at the end of every tick on the main thread: the per-tick steps of the
// features that have one, then whether the engine updates variably after the tick.
bool EndOfTick() {
  NoteTickForRenderThread();
  EngineTiming timing;
  return ReadEngineTiming(timing) && timing.variableUpdate;
}

// The features in their fixed order; a feature whose dependency is missing is
// skipped with a line of its own, and a failure never stops the others.
void InstallFeatures(const Settings& settings, const HostImage& image, std::wstring& reason,
                     InstallResults& results) {
  const bool engineState = InstallEngineState(image, reason);
  if (!engineState) LogLine(kWarn, L"Engine state unavailable: " + reason);

  if (settings.zones) {
    results.zoneProfiler = InstallZoneProfiler(image, reason);
    if (results.zoneProfiler) {
      SetDepthLimit(static_cast<uint32_t>(settings.zoneDepth));
      if (engineState) SetEndOfTickHook(EndOfTick);
    } else {
      LogLine(kError, L"Zone profiler disabled: " + reason);
    }
  }

  if (settings.frameTrace) {
    if (!results.zoneProfiler) {
      LogLine(kWarn, L"Frame trace needs the zone profiler; not started");
    } else if ((results.frameTrace = InstallFrameTrace(image, reason))) {
      LogLine(kInfo, L"Frame trace installed (marker key F9)");
    } else {
      LogLine(kError, L"Frame trace disabled: " + reason);
    }
  }

  if (settings.renderThreadEnabled) {
    if (settings.censusEnabled)
      LogLine(kWarn, L"Render thread with the census: the census counts render-thread calls as other-thread calls");
    if (settings.skipPresent)
      LogLine(kWarn, L"Render thread: SkipPresent (diagnostic): frames drawn on the render thread are not presented, "
                     L"the window stops updating during play");
    if (settings.overlapCulling && !settings.renderJobs)
      LogLine(kWarn, L"Render thread: culling overlaps the tick but [RenderThread] Jobs is off: both threads wait on "
                     L"the same job queue");
    results.renderThread = InstallRenderThread(image, RenderThreadConfigFrom(settings), reason);
    if (results.renderThread)
      LogLine(kInfo, L"Render thread installed: the GL context and the render calls move to it once play needs no "
                     L"main-thread GL (serial handoff, split plan phase 2)");
    else
      LogLine(kError, L"Render thread disabled: " + reason);
  }

  if (settings.lockStepMode != L"off") {
    const uint8_t mode = settings.lockStepMode == L"paced" ? 1 : settings.lockStepMode == L"variable" ? 3 : 2;
    results.lockStep = InstallLockStep(image, mode, settings.maxStepMs, reason);
    if (!results.lockStep) LogLine(kError, L"Lock-step disabled: " + reason);
  }

  if (settings.coreClock) {
    EnableCoreClock();
    results.coreClock = true;
    LogNarrow(kInfo, kCoreClockEnabledLine);
  }
}

void StartReports(const Settings& settings, const std::wstring& basePath, const InstallResults& results,
                  std::wstring& reason) {
  if (!settings.report) {
    LogLine(kInfo, L"No reports ([Probe] Report = false): the log ends here unless something changes");
    return;
  }
  if (!StartReporter(settings, basePath, results, reason)) LogLine(kError, reason);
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
  char peLine[160];
  std::snprintf(peLine, sizeof peLine, "Host PE: machine=0x%04X timestamp=0x%08X imageSize=0x%08X",
                unsigned{header.machine}, unsigned{header.timeStamp}, unsigned{header.imageSize});
  LogNarrow(kInfo, peLine);
  if (header.machine != 0x8664) {
    LogLine(kError, L"Not an x64 host; no hooks installed");
    return kStoppedOnFailure;
  }

  std::wstring reason;
  if (!HookInit(reason)) {
    LogLine(kError, reason);
    return kStoppedOnFailure;
  }
  HostImage image;
  if (!ParseHostImage(hostModule, image)) {
    LogLine(kError, L"Cannot parse the host PE image; no hooks installed");
    return kStoppedOnFailure;
  }
  if (!CheckEngineLoop(image.base, reason)) {
    LogLine(kError, L"Not the supported game build (GOG 57301760292462330): " + reason +
                        L". No hooks installed; the game runs unmodified");
    return kStoppedOnFailure;
  }
  LogLine(kInfo, L"Game build: GOG 57301760292462330 (the engine loop matches)");

  InstallResults results;
  results.hostBase = reinterpret_cast<uintptr_t>(hostModule);
  results.hostImageSize = header.imageSize;
  InstallFeatures(settings, image, reason, results);

  if (!EnableAllHooks(reason)) {
    LogLine(kError, reason);
    return kStoppedOnFailure;
  }
  LogLine(kInfo, L"Hooks live");
  StartReports(settings, basePath, results, reason);
  return 0;
}

}  // namespace tamrisk

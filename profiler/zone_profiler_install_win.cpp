#include <windows.h>

#include <cstdint>

#include "core/log.h"
#include "host/code_view_win.h"
#include "host/guarded_memory.h"
#include "host/hook_installer.h"
#include "profiler/clock.h"
#include "profiler/profiler_api.h"
#include "profiler/zone_sites.h"
#include "profiler/zone_profiler_install.h"
#include "profiler/zone_tls_win.h"

namespace tamrisk {
namespace {

// The engine passes the name and two more register arguments; they go on unchanged.
using ZoneFunction = void (*)(const char* name, uintptr_t a, uintptr_t b);
ZoneFunction g_beginZone = nullptr;
ZoneFunction g_endZone = nullptr;

// The profiler's hot path is inlined here: a time stamp on entry, the thread's
// stack and id straight from its TEB, then a tail call to the engine.
[[gnu::flatten]] void BeginZoneDetour(const char* name, uintptr_t a, uintptr_t b) {
  const uint64_t t0 = ReadTsc();
  TheZoneProfiler().OnBegin(ThisThreadZoneStack(), ThisThreadId(), name, t0);
  g_beginZone(name, a, b);
}

[[gnu::flatten]] void EndZoneDetour(const char* name, uintptr_t a, uintptr_t b) {
  const uint64_t t0 = ReadTsc();
  TheZoneProfiler().OnEnd(ThisThreadZoneStack(), ThisThreadId(), name, t0);
  g_endZone(name, a, b);
}

// The function's bytes, and its test of the profiler-object pointer.
bool MatchesBuild(uint64_t base, const CodeSite& site, const OperandCheck& profilerTest) {
  const LiveCodeView code(base);
  return CheckSite(code, site) == kCodeOriginal && OperandReaches(code, profilerTest);
}

}  // namespace

bool InstallZoneProfiler(const HostImage& image, std::wstring& reason) {
  const uint64_t base = image.base;
  if (!MatchesBuild(base, kBeginZoneSite, kBeginZoneProfilerOperand)) {
    reason = L"BeginZone signature mismatch at RVA 0x309A40";
    return false;
  }
  if (!MatchesBuild(base, kEndZoneSite, kEndZoneProfilerOperand)) {
    reason = L"EndZone signature mismatch at RVA 0x309960";
    return false;
  }

  uintptr_t profilerObject = 0;
  GuardedRead(reinterpret_cast<const void*>(base + kProfilerObjectRva), &profilerObject, sizeof profilerObject);
  LogLine(kInfo, profilerObject == 0 ? L"Engine profiler object is absent (zones are no-ops; the probe times them)"
                                     : L"Engine profiler object is PRESENT (the engine profiler is running too)");

  if (!CreateHook(reinterpret_cast<void*>(base + kBeginZoneSite.rva), reinterpret_cast<void*>(&BeginZoneDetour),
                  reinterpret_cast<void**>(&g_beginZone), L"BeginZone", reason))
    return false;
  return CreateHook(reinterpret_cast<void*>(base + kEndZoneSite.rva), reinterpret_cast<void*>(&EndZoneDetour),
                    reinterpret_cast<void**>(&g_endZone), L"EndZone", reason);
}

}  // namespace tamrisk

#include <windows.h>

#include <cstdint>

#include "core/log.h"
#include "host/code_check.h"
#include "host/guarded_memory.h"
#include "host/hook_installer.h"
#include "profiler/clock.h"
#include "profiler/profiler_api.h"
#include "profiler/zone_profiler_install.h"
#include "profiler/zone_tls_win.h"

namespace tamrisk {
namespace {

constexpr uint64_t kBeginZoneRva = 0x309A40;
constexpr uint64_t kEndZoneRva = 0x309960;
constexpr uint64_t kProfilerObjectRva = 0x95B5F8;

const CodePattern kBeginZoneCode = {0x48, 0x8B, 0xC4, 0x44, 0x89, 0x40, 0x18, 0x55, 0x53, 0x56, 0x48, 0x8D, 0x68, 0xA1, 0x48,
                                    0x81, 0xEC, 0xE0, 0x00, 0x00, 0x00, 0x48, 0x83, 0x3D, -1,   -1,   -1,   -1,   0x00};
const CodePattern kEndZoneCode = {0x48, 0x83, 0xEC, 0x48, 0x48, 0x83, 0x3D, -1, -1, -1, -1, 0x00, 0x0F, 0x84};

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

// The function's bytes, and its test of the profiler-object pointer at `operandRva`.
bool MatchesBuild(uint64_t base, uint64_t rva, const CodePattern& code, uint64_t operandRva) {
  if (!MatchCode(reinterpret_cast<const void*>(base + rva), code)) return false;
  // The compare's displacement ends 5 bytes before its instruction does (imm8 follows).
  const uintptr_t target = Rel32Target(reinterpret_cast<const void*>(base + operandRva),
                                       reinterpret_cast<const void*>(base + operandRva + 5));
  return target == base + kProfilerObjectRva;
}

}  // namespace

bool InstallZoneProfiler(const HostImage& image, std::wstring& reason) {
  const uint64_t base = image.base;
  if (!MatchesBuild(base, kBeginZoneRva, kBeginZoneCode, 0x309A58)) {
    reason = L"BeginZone signature mismatch at RVA 0x309A40";
    return false;
  }
  if (!MatchesBuild(base, kEndZoneRva, kEndZoneCode, 0x309967)) {
    reason = L"EndZone signature mismatch at RVA 0x309960";
    return false;
  }

  uintptr_t profilerObject = 0;
  GuardedRead(reinterpret_cast<const void*>(base + kProfilerObjectRva), &profilerObject, sizeof profilerObject);
  LogLine(kInfo, profilerObject == 0 ? L"Engine profiler object is absent (zones are no-ops; the probe times them)"
                                     : L"Engine profiler object is PRESENT (the engine profiler is running too)");

  if (!CreateHook(reinterpret_cast<void*>(base + kBeginZoneRva), reinterpret_cast<void*>(&BeginZoneDetour),
                  reinterpret_cast<void**>(&g_beginZone), L"BeginZone", reason))
    return false;
  return CreateHook(reinterpret_cast<void*>(base + kEndZoneRva), reinterpret_cast<void*>(&EndZoneDetour),
                    reinterpret_cast<void**>(&g_endZone), L"EndZone", reason);
}

}  // namespace tamrisk

/*
 * Alters the running process in memory as the options ask: jumps at function entries, renamed type
 * descriptors and exports, a replaced vtable slot and single-byte patches. A hooked function jumps
 * to a detour here, which counts the call and continues through a pointer to the matching
 * trampoline. The changes share one write helper that lifts the page protection for the copy, and
 * they are applied in a fixed order that ends at the first failure. Chosen byte ranges of the
 * image can also be printed as they stand in memory.
 */
#include "standin/tampering.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "standin/engine/engine_objects.h"
#include "standin/engine/run_state.h"
#include "standin/image/game_symbols.h"

namespace standin {
namespace {

using ZoneFunction = void (*)(const char*, void*, int);
using WantUpdateFunction = bool (*)(LogicTimer*, int);
using DispatchFunction = void (*)(Updater*, int, float);
using RenderAllFunction = void (*)(Scene*, float, std::uint32_t, float, int);
using VerticalStepFunction = void (*)(CharacterBody*, float, std::uintptr_t, std::uintptr_t);

// Where each detour continues: the other mod's trampoline into the original.
void* g_beginZoneNext = nullptr;
void* g_endZoneNext = nullptr;
void* g_wantUpdateNext = nullptr;
void* g_dispatchNext = nullptr;
void* g_renderAllNext = nullptr;
void* g_verticalStepNext = nullptr;

// Detours may run on several threads, so the increment is atomic; relaxed order is enough because
// no other data depends on the count.
void CountForeignCall() { CurrentRun().counters.foreignCalls.fetch_add(1, std::memory_order_relaxed); }

// A detour needs the same parameters and return type as the function it replaces, since callers
// reach it through the jump with their arguments already in place. The cast is unchecked, so a
// changed signature has to be changed in the alias too.
void ForeignBeginZone(const char* name, void* context, int flags) {
  CountForeignCall();
  reinterpret_cast<ZoneFunction>(g_beginZoneNext)(name, context, flags);
}

void ForeignEndZone(const char* name, void* context, int flags) {
  CountForeignCall();
  reinterpret_cast<ZoneFunction>(g_endZoneNext)(name, context, flags);
}

// The result is passed back unchanged, so the caller sees the answer it would get without the
// detour.
bool ForeignWantUpdate(LogicTimer* timer, int flag) {
  CountForeignCall();
  return reinterpret_cast<WantUpdateFunction>(g_wantUpdateNext)(timer, flag);
}

void ForeignUpdaterDispatch(Updater* updater, int message, float value) {
  CountForeignCall();
  reinterpret_cast<DispatchFunction>(g_dispatchNext)(updater, message, value);
}

void ForeignRenderAll(Scene* scene, float frameTime, std::uint32_t flags, float alpha, int frame) {
  CountForeignCall();
  reinterpret_cast<RenderAllFunction>(g_renderAllNext)(scene, frameTime, flags, alpha, frame);
}

void ForeignVerticalStep(CharacterBody* body, float step, std::uintptr_t world, std::uintptr_t tick) {
  CountForeignCall();
  reinterpret_cast<VerticalStepFunction>(g_verticalStepNext)(body, step, world, tick);
}

// Deduces the function's type, so functions of different signatures fit the table's plain
// pointers.
template <typename F>
void* Code(F function) {
  return reinterpret_cast<void*>(function);
}

// A site the other mod can hook: where its jump goes, its detour, and its
// trampolines for each kind of jump.
struct ForeignSite {
  // Compared exactly, case included, with the site named in the options.
  const char* name;
  void* target;
  void* detour;
  // WriteJump overwrites 5 bytes for an E9 jump and 14 for the other kind, so the two need
  // different trampolines.
  void* trampolineE9;
  void* trampolineFF25;
  // Address of the pointer the detour calls through; InstallForeignHook fills it.
  void** next;
};

const ForeignSite kForeignSites[] = {
    {"BeginZone", Code(game_BeginZone), Code(ForeignBeginZone), Code(foreign_trampoline_BeginZone_e9),
     Code(foreign_trampoline_BeginZone_ff25), &g_beginZoneNext},
    {"EndZone", Code(game_EndZone), Code(ForeignEndZone), Code(foreign_trampoline_EndZone_e9),
     Code(foreign_trampoline_EndZone_ff25), &g_endZoneNext},
    {"WantUpdate", Code(game_WantUpdate), Code(ForeignWantUpdate), Code(foreign_trampoline_WantUpdate_e9),
     Code(foreign_trampoline_WantUpdate_ff25), &g_wantUpdateNext},
    {"UpdaterDispatch", Code(game_UpdaterDispatch), Code(ForeignUpdaterDispatch),
     Code(foreign_trampoline_UpdaterDispatch_e9), Code(foreign_trampoline_UpdaterDispatch_ff25), &g_dispatchNext},
    {"RenderAll", Code(game_cScene_RenderAll), Code(ForeignRenderAll), Code(foreign_trampoline_RenderAll_e9),
     Code(foreign_trampoline_RenderAll_ff25), &g_renderAllNext},
    {"CharBodyStep", Code(game_CharacterBody_VerticalStep), Code(ForeignVerticalStep),
     Code(foreign_trampoline_CharBodyStep_e9), Code(foreign_trampoline_CharBodyStep_ff25), &g_verticalStepNext},
};

std::uint8_t* ImageBase() { return reinterpret_cast<std::uint8_t*>(GetModuleHandleW(nullptr)); }

// Subtracting rva from the image size, instead of adding count to it, keeps a huge count from
// wrapping round. With a size of 0x5000 and rva 0x4FF0, a count of 0x10 passes and 0x11 does not.
bool InImage(std::uint32_t rva, std::uint32_t count) {
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(ImageBase());
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(ImageBase() + dos->e_lfanew);
  return rva < nt->OptionalHeader.SizeOfImage && count <= nt->OptionalHeader.SizeOfImage - rva;
}

// Code and constant data are normally read-only. The protection covers whole pages, so execution
// stays allowed for other code on the same page during the copy. The second VirtualProtect needs a
// place for the previous value too, hence &old again.
bool WriteBytes(void* at, const void* bytes, size_t count) {
  DWORD old = 0;
  if (!VirtualProtect(at, count, PAGE_EXECUTE_READWRITE, &old)) return false;
  std::memcpy(at, bytes, count);
  VirtualProtect(at, count, old, &old);
  return true;
}

// For instructions, as opposed to plain data: the flush keeps the processor from running stale
// bytes.
bool WriteCode(void* at, const void* bytes, size_t count) {
  if (!WriteBytes(at, bytes, count)) return false;
  FlushInstructionCache(GetCurrentProcess(), at, count);
  return true;
}

// An E9 jump counts its distance from the end of its 5 bytes: from 0x1000 to 0x2000 it stores
// 0xFFB. The FF 25 form with a zero displacement reads its 8-byte target from right behind the
// 6-byte instruction, so it reaches any address but takes 14 bytes.
bool WriteJump(void* at, void* to, ForeignJump jump) {
  std::uint8_t code[14];
  if (jump == ForeignJump::kE9) {
    const auto from = reinterpret_cast<std::intptr_t>(at) + 5;
    const std::intptr_t distance = reinterpret_cast<std::intptr_t>(to) - from;
    // The distance must survive the trip through 32 bits; otherwise the target is too far for E9,
    // and the function fails before writing anything.
    if (distance != static_cast<std::int32_t>(distance)) return false;
    const std::int32_t rel = static_cast<std::int32_t>(distance);
    code[0] = 0xE9;
    std::memcpy(code + 1, &rel, 4);
    return WriteCode(at, code, 5);
  }
  const std::uint8_t head[6] = {0xFF, 0x25, 0, 0, 0, 0};
  const auto target = reinterpret_cast<std::uint64_t>(to);
  std::memcpy(code, head, 6);
  std::memcpy(code + 6, &target, 8);
  return WriteCode(at, code, 14);
}

bool InstallForeignHook(const ForeignHook& hook) {
  for (const ForeignSite& site : kForeignSites) {
    if (hook.site != site.name) continue;
    *site.next = hook.jump == ForeignJump::kE9 ? site.trampolineE9 : site.trampolineFF25;
    // Comes after the pointer is stored, because the detour can be entered as soon as the jump is
    // in place and would otherwise call through null.
    return WriteJump(site.target, site.detour, hook.jump);
  }
  return false;
}

// Renames the export in the loaded module's name table ("$" for its first
// letter), then sorts the table again: GetProcAddress searches it by halves,
// and "$" sorts before every name.
bool HideExport(const HiddenExport& hidden) {
  // Finds only a module that is already loaded, so hiding an export fails for one that is not.
  auto* base = reinterpret_cast<std::uint8_t*>(GetModuleHandleW(hidden.module.c_str()));
  if (!base) return false;
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  if (directory.Size == 0) return false;
  const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + directory.VirtualAddress);
  auto* names = reinterpret_cast<DWORD*>(base + exports->AddressOfNames);
  // Runs parallel to names: entry i here gives the index of name i in the function table, so the
  // two arrays have to be reordered together.
  auto* ordinals = reinterpret_cast<WORD*>(base + exports->AddressOfNameOrdinals);
  const auto nameAt = [&](DWORD rva) { return reinterpret_cast<const char*>(base + rva); };

  std::vector<std::pair<DWORD, WORD>> table;
  bool renamed = false;
  for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
    // Overwriting one letter keeps the string's length and place: "SDL_Delay" becomes "$DL_Delay".
    if (!renamed && hidden.name == nameAt(names[i])) {
      const char dollar = '$';
      if (!WriteBytes(base + names[i], &dollar, 1)) return false;
      renamed = true;
    }
    table.emplace_back(names[i], ordinals[i]);
  }
  if (!renamed) return false;
  std::sort(table.begin(), table.end(),
            [&](const auto& a, const auto& b) { return std::strcmp(nameAt(a.first), nameAt(b.first)) < 0; });
  std::vector<DWORD> sortedNames;
  std::vector<WORD> sortedOrdinals;
  for (const auto& [name, ordinal] : table) {
    sortedNames.push_back(name);
    sortedOrdinals.push_back(ordinal);
  }
  // The sorted arrays have as many entries as before, so they fit exactly over the old ones. The
  // function table itself stays as it is.
  return WriteBytes(names, sortedNames.data(), sortedNames.size() * sizeof(DWORD)) &&
         WriteBytes(ordinals, sortedOrdinals.data(), sortedOrdinals.size() * sizeof(WORD));
}

// "hpl::cScene" -> ".?AVcScene@hpl@@": the name its type descriptor carries.
std::string TypeDescriptorName(const std::string& className) {
  // Takes the scopes from the innermost outwards. For "hpl::cScene" the first pass appends
  // "cScene@" and the second "hpl@"; the leading "@" is then cut off and a closing one added.
  std::string mangled = "@";
  size_t end = className.size();
  for (;;) {
    const size_t colons = className.rfind("::", end == 0 ? 0 : end - 1);
    const size_t begin = (colons == std::string::npos || colons >= end) ? 0 : colons + 2;
    mangled += className.substr(begin, end - begin) + "@";
    if (begin == 0) break;
    end = colons;
  }
  return ".?AV" + mangled.substr(1) + "@";
}

// Renames the class's type descriptor in .rdata, so the class is missing from
// the game's type information as a plugin reads it.
bool DropClass(const std::string& className) {
  const std::string name = TypeDescriptorName(className);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(ImageBase());
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(ImageBase() + dos->e_lfanew);
  const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
  for (unsigned i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
    // Section names fill 8 bytes and need not end in a zero, hence the limit.
    if (std::strncmp(reinterpret_cast<const char*>(section->Name), ".rdata", 8) != 0) continue;
    const char* begin = reinterpret_cast<const char*>(ImageBase() + section->VirtualAddress);
    const size_t size = section->Misc.VirtualSize;
    // The name with its terminating zero, right after the descriptor's two pointers.
    const std::string needle(name.c_str(), name.size() + 1);
    // Starting at 16 leaves room for the two 8-byte pointers before the name, and the bound keeps
    // the comparison inside the section. The terminating zero in the needle stops a longer name
    // from matching.
    for (size_t at = 16; at + needle.size() <= size; ++at) {
      if (std::memcmp(begin + at, needle.data(), needle.size()) != 0) continue;
      const char renamed = '$';
      // Skips the 4 characters of ".?AV", so ".?AVcScene@hpl@@" becomes ".?AV$Scene@hpl@@".
      return WriteBytes(const_cast<char*>(begin + at + 4), &renamed, 1);
    }
  }
  return false;
}

// Another mod's function in the container manager's update slot (slot 20 of
// its primary vtable), so the slot no longer holds RVA 0x3D1170.
bool RedirectManagerUpdate() {
  // Only the pointer in the table changes, so no instruction flush is needed, and calls that
  // bypass the slot still reach the former function.
  const void* redirected = reinterpret_cast<const void*>(game_RedirectedManagerUpdate);
  return WriteBytes(const_cast<const void**>(&game_vtable_cRenderableContainer_Manager[20]), &redirected,
                    sizeof redirected);
}

}  // namespace

// On failure error names the item that failed, and changes made before it stay in place. The comma
// operator sets error first and then returns false.
bool ApplyTampering(const Options& options, std::wstring& error) {
  for (const ForeignHook& hook : options.foreignHooks) {
    if (!InstallForeignHook(hook)) return error = L"cannot hook " + std::wstring(hook.site.begin(), hook.site.end()), false;
  }
  for (const std::string& className : options.droppedClasses) {
    if (!DropClass(className))
      return error = L"no type information for " + std::wstring(className.begin(), className.end()), false;
  }
  for (const HiddenExport& hidden : options.hiddenExports) {
    if (!HideExport(hidden))
      return error = L"cannot hide " + hidden.module + L"!" + std::wstring(hidden.name.begin(), hidden.name.end()), false;
  }
  if (options.redirectManagerUpdate && !RedirectManagerUpdate())
    return error = L"cannot redirect the container manager's update", false;
  // Patches come last, so they can also overwrite bytes a hook has just written. The message gives
  // the RVA in decimal: 0x1000 reads as 4096.
  for (const BytePatch& patch : options.patches) {
    if (!InImage(patch.rva, 1) || !WriteCode(ImageBase() + patch.rva, &patch.value, 1))
      return error = L"cannot patch the byte at RVA " + std::to_wstring(patch.rva), false;
  }
  return true;
}

// Reads live memory, so changes applied earlier show up. A range that leaves the image is skipped
// without output; bytes 0F and E9 at 0x1000 print as "dump 0x1000: 0F E9".
void PrintDumps(const Options& options) {
  for (const ByteDump& dump : options.dumps) {
    if (!InImage(dump.rva, dump.count)) continue;
    std::printf("dump 0x%X:", dump.rva);
    for (std::uint32_t i = 0; i < dump.count; ++i) std::printf(" %02X", ImageBase()[dump.rva + i]);
    std::printf("\n");
  }
}

}  // namespace standin

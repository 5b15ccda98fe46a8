#include "probes/census_code.h"

#include <cstring>

#include "host/code_writer.h"

namespace tamrisk {
namespace {

std::uint64_t RoundUpToPage(std::uint64_t bytes) { return (bytes + kCensusPage - 1) & ~(kCensusPage - 1); }

// Common to every thunk: r10 at the slot's main counters, eax the phase,
// flags from comparing this thread's id with the main thread's.
void Prefix(CodeWriter& code, std::uint32_t slot, const CensusAddresses& at) {
  code.Rel32({0x4C, 0x8D, 0x15}, at.mainCounters + kCensusSlotCounterBytes * slot);  // lea r10, [counters]
  code.Rel32({0x0F, 0xB6, 0x05}, at.header + kCensusPhaseOffset);  // movzx eax, byte [phase]
  code.Bytes({0x83, 0xE0, 0x07});                                   // and eax, 7
  code.Bytes({0x65, 0x44, 0x8B, 0x1C, 0x25, 0x48, 0x00, 0x00, 0x00});  // mov r11d, gs:[0x48]
  code.Rel32({0x44, 0x3B, 0x1D}, at.header + kCensusMainThreadOffset);  // cmp r11d, [main thread]
}

void ToOtherCounters(CodeWriter& code, const CensusAddresses& at) {
  code.Bytes({0x49, 0x81, 0xC2});  // add r10, other - main
  code.Imm32(static_cast<std::int64_t>(at.otherCounters - at.mainCounters));
}

void Increment(CodeWriter& code) { code.Bytes({0x41, 0xFF, 0x04, 0x82}); }  // inc dword [r10 + 4*rax]

void JumpToTarget(CodeWriter& code, std::uint32_t slot, const CensusAddresses& at) {
  code.Rel32({0xFF, 0x25}, at.targets + 8ull * slot);  // jmp [targets + 8*slot]
}

// mov r10d, slot; jmp stub.
void ToStub(CodeWriter& code, std::uint32_t slot, const CensusAddresses& at) {
  code.Bytes({0x41, 0xBA});
  code.U32(slot);
  code.Rel32({0xE9}, at.code);
}

void VcallThunk(CodeWriter& code, std::uint32_t slot, const CensusAddresses& at) {
  code.Bytes({0x74, 0x07});  // je: main thread
  ToOtherCounters(code, at);
  Increment(code);
  JumpToTarget(code, slot, at);
}

void ImportThunk(CodeWriter& code, std::uint32_t slot, const CensusAddresses& at) {
  code.Bytes({0x75, 0x0F});  // jne: other thread
  Increment(code);
  code.Bytes({0x83, 0xF8, 0x05});  // cmp eax, render
  code.Bytes({0x72, 0x14});        // jb: main thread before render, to the call-back
  JumpToTarget(code, slot, at);    // render, callback, present: counted only
  ToOtherCounters(code, at);
  Increment(code);
  code.Bytes({0x83, 0xC8, 0x08});  // or eax, 8
  ToStub(code, slot, at);
}

void WatchedThunk(CodeWriter& code, std::uint32_t slot, const CensusAddresses& at) {
  code.Bytes({0x75, 0x06});  // jne: other thread
  Increment(code);
  code.Bytes({0xEB, 0x0E});  // jmp to the call-back
  ToOtherCounters(code, at);
  Increment(code);
  code.Bytes({0x83, 0xC8, 0x08});  // or eax, 8
  ToStub(code, slot, at);
}

constexpr std::uint8_t kXmmSaves[4][2] = {{0x44, 0x20}, {0x4C, 0x30}, {0x54, 0x40}, {0x5C, 0x50}};

}  // namespace

std::uint64_t CensusLayout::ThunkOffset(std::uint32_t slot) const {
  if (slot < vcalls) return kCensusStubCell + kCensusVcallCell * slot;
  return kCensusStubCell + kCensusVcallCell * vcalls + kCensusCallCell * (slot - vcalls);
}

bool PlanCensusLayout(std::uint32_t vcalls, std::uint32_t imports, std::uint32_t watched, CensusLayout& layout) {
  CensusLayout planned;
  planned.vcalls = vcalls;
  planned.imports = imports;
  planned.watched = watched;
  const std::uint64_t slots = planned.SlotCount();
  planned.counterSize = RoundUpToPage(kCensusSlotCounterBytes * slots);
  planned.targetSize = RoundUpToPage(8 * slots);
  planned.codeSize = RoundUpToPage((vcalls + 2 * (std::uint64_t{imports} + watched) + 2) * kCensusVcallCell);
  planned.total = planned.codeSize + 2 * planned.counterSize + planned.targetSize + kCensusPage;
  if (planned.total >= kCensusBlockLimit) return false;
  layout = planned;
  return true;
}

CensusAddresses CensusAddressesAt(const CensusLayout& layout, std::uint64_t base) {
  return {.header = base,
          .mainCounters = base + layout.MainCountersOffset(),
          .otherCounters = base + layout.OtherCountersOffset(),
          .targets = base + layout.TargetsOffset(),
          .code = base + layout.CodeOffset()};
}

CensusThunkKind ThunkKindOf(const CensusLayout& layout, std::uint32_t slot) {
  if (slot < layout.vcalls) return CensusThunkKind::kVcall;
  if (slot < layout.vcalls + layout.imports) return CensusThunkKind::kImport;
  return CensusThunkKind::kWatched;
}

std::uint64_t EncodeCensusStub(std::uint8_t* cell, std::uint64_t cellAddress, const CensusAddresses& at) {
  CodeWriter code(cell, cellAddress);
  code.Bytes({0x51, 0x52, 0x41, 0x50, 0x41, 0x51, 0x41, 0x52});  // push rcx, rdx, r8, r9, r10
  code.Bytes({0x48, 0x83, 0xEC, 0x60});                          // sub rsp, 0x60
  for (const auto& save : kXmmSaves) code.Bytes({0xF3, 0x0F, 0x7F, save[0], 0x24, save[1]});  // movdqu [rsp+n], xmm
  code.Bytes({0x49, 0x89, 0xC9});                                // mov r9, rcx (first argument)
  code.Bytes({0x44, 0x89, 0xD1});                                // mov ecx, r10d (slot)
  code.Bytes({0x48, 0x8B, 0x94, 0x24, 0x88, 0x00, 0x00, 0x00});  // mov rdx, [rsp+0x88] (caller)
  code.Bytes({0x41, 0x89, 0xC0});                                // mov r8d, eax (phase word)
  code.Rel32({0xFF, 0x15}, at.header + kCensusCallbackOffset);  // call [call-back]
  for (const auto& save : kXmmSaves) code.Bytes({0xF3, 0x0F, 0x6F, save[0], 0x24, save[1]});  // movdqu xmm, [rsp+n]
  code.Bytes({0x48, 0x83, 0xC4, 0x60});                          // add rsp, 0x60
  code.Bytes({0x41, 0x5A, 0x41, 0x59, 0x41, 0x58, 0x5A, 0x59});  // pop r10, r9, r8, rdx, rcx
  code.Rel32({0x4C, 0x8D, 0x1D}, at.targets);                    // lea r11, [targets]
  code.Bytes({0x43, 0xFF, 0x24, 0xD3});                          // jmp [r11 + 8*r10]
  return code.fits() ? code.length() : 0;
}

std::uint64_t EncodeCensusThunk(CensusThunkKind kind, std::uint8_t* cell, std::uint64_t cellAddress,
                                std::uint32_t slot, const CensusAddresses& at) {
  CodeWriter code(cell, cellAddress);
  Prefix(code, slot, at);
  switch (kind) {
    case CensusThunkKind::kVcall: VcallThunk(code, slot, at); break;
    case CensusThunkKind::kImport: ImportThunk(code, slot, at); break;
    case CensusThunkKind::kWatched: WatchedThunk(code, slot, at); break;
  }
  return code.fits() ? code.length() : 0;
}

bool WriteCensusCode(std::uint8_t* code, const CensusLayout& layout, const CensusAddresses& at) {
  std::memset(code, 0xCC, layout.codeSize);
  if (EncodeCensusStub(code, at.code, at) != kCensusStubLength) return false;
  for (std::uint32_t slot = 0; slot < layout.SlotCount(); ++slot) {
    const std::uint64_t offset = layout.ThunkOffset(slot);
    if (EncodeCensusThunk(ThunkKindOf(layout, slot), code + offset, at.code + offset, slot, at) == 0) return false;
  }
  return true;
}

int CensusThunkGroups(const CensusLayout& layout, const CensusAddresses& at, GeneratedThunkBlock (&groups)[2]) {
  int filled = 0;
  if (layout.vcalls > 0) {
    groups[filled++] = {.firstThunk = at.code + layout.ThunkOffset(0),
                        .thunkStride = kCensusVcallCell,
                        .count = layout.vcalls,
                        .firstTarget = at.targets,
                        .targetStride = 8};
  }
  const std::uint32_t calls = layout.imports + layout.watched;
  if (calls > 0) {
    groups[filled++] = {.firstThunk = at.code + layout.ThunkOffset(layout.vcalls),
                        .thunkStride = kCensusCallCell,
                        .count = calls,
                        .firstTarget = at.targets + 8ull * layout.vcalls,
                        .targetStride = 8};
  }
  return filled;
}

}  // namespace tamrisk

#pragma once
// The census's thunk block: its layout and the machine code of its common stub
// and of the three thunk kinds. Encoding only; the block's memory is
// census_block_win.
//
// Block: header page (phase byte at 0, main thread id at 4, call-back at 8),
// main counters and other counters (8 u32 per slot each, one per phase),
// targets (one address per slot), code (the stub's 128-byte cell, then a
// 64-byte cell per counted vtable slot, then a 128-byte cell per import and
// watched slot). Each part starts on a page.
#include <cstdint>

#include "host/generated_thunks.h"

namespace tamrisk {

constexpr std::uint64_t kCensusPage = 4096;
constexpr std::uint64_t kCensusPhaseOffset = 0;
constexpr std::uint64_t kCensusMainThreadOffset = 4;
constexpr std::uint64_t kCensusCallbackOffset = 8;
constexpr std::uint64_t kCensusSlotCounterBytes = 32;
constexpr std::uint64_t kCensusStubCell = 128;
constexpr std::uint64_t kCensusVcallCell = 64;
constexpr std::uint64_t kCensusCallCell = 128;  // imports and watched slots

constexpr std::uint64_t kCensusPrefixLength = 33;
constexpr std::uint64_t kCensusStubLength = 106;
constexpr std::uint64_t kCensusVcallThunkLength = 52;
constexpr std::uint64_t kCensusImportThunkLength = 75;
constexpr std::uint64_t kCensusWatchedThunkLength = 66;

// A block this size or larger is refused (rel32 reach within the block).
constexpr std::uint64_t kCensusBlockLimit = 0x7FFF0000;

struct CensusLayout {
  std::uint32_t vcalls = 0;   // nv
  std::uint32_t imports = 0;  // ni
  std::uint32_t watched = 0;  // nw
  std::uint64_t counterSize = 0;  // each of the two counter parts
  std::uint64_t targetSize = 0;
  std::uint64_t codeSize = 0;
  std::uint64_t total = 0;

  std::uint64_t SlotCount() const { return std::uint64_t{vcalls} + imports + watched; }
  std::uint64_t MainCountersOffset() const { return kCensusPage; }
  std::uint64_t OtherCountersOffset() const { return kCensusPage + counterSize; }
  std::uint64_t TargetsOffset() const { return kCensusPage + 2 * counterSize; }
  std::uint64_t CodeOffset() const { return kCensusPage + 2 * counterSize + targetSize; }
  // From the start of the code part.
  std::uint64_t ThunkOffset(std::uint32_t slot) const;
};

// False when the block would reach kCensusBlockLimit ("thunk block too large").
bool PlanCensusLayout(std::uint32_t vcalls, std::uint32_t imports, std::uint32_t watched, CensusLayout& layout);

// Where the block's parts run.
struct CensusAddresses {
  std::uint64_t header = 0;
  std::uint64_t mainCounters = 0;
  std::uint64_t otherCounters = 0;
  std::uint64_t targets = 0;
  std::uint64_t code = 0;
};

CensusAddresses CensusAddressesAt(const CensusLayout& layout, std::uint64_t base);

enum class CensusThunkKind { kVcall, kImport, kWatched };

// The kind of slot's thunk in this layout.
CensusThunkKind ThunkKindOf(const CensusLayout& layout, std::uint32_t slot);

// Each writes into cell, which will run at cellAddress, and returns the length
// written; 0 when a displacement does not fit 32 bits.
std::uint64_t EncodeCensusStub(std::uint8_t* cell, std::uint64_t cellAddress, const CensusAddresses& at);
std::uint64_t EncodeCensusThunk(CensusThunkKind kind, std::uint8_t* cell, std::uint64_t cellAddress,
                                std::uint32_t slot, const CensusAddresses& at);

// The whole code part (layout.codeSize bytes at code, running at at.code):
// 0xCC everywhere, then the stub and every thunk. False when a thunk cannot
// be encoded.
bool WriteCensusCode(std::uint8_t* code, const CensusLayout& layout, const CensusAddresses& at);

// The thunks as the registry of generated thunks knows them: the vtable
// thunks and the import/watched thunks, each group with its target words.
// Empty groups are left out; returns how many blocks were filled (0 to 2).
int CensusThunkGroups(const CensusLayout& layout, const CensusAddresses& at, GeneratedThunkBlock (&groups)[2]);

}  // namespace tamrisk

#pragma once
// The list of created hooks: what each patch writes, where its trampoline and
// relay live, and how instruction pointers inside the replaced bytes map into
// the trampoline. Plain data, so the bookkeeping runs in both builds.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "hookengine/trampoline_builder.h"
#include "hookengine/x64_decoder.h"

namespace tamrisk::hookengine {

// The replaced instructions end at most one instruction past the patch.
inline constexpr size_t kMaxCopiedBytes = kPatchSize - 1 + kMaxInstructionLength;

struct HookEntry {
  uint64_t target = 0;
  uint64_t detour = 0;
  uint64_t relay = 0;       // FF 25 absolute jump to the detour, within rel32 reach of the target
  uint64_t trampoline = 0;
  uint8_t patch[kPatchSize] = {};  // E9 rel32 to the relay
  size_t copied_length = 0;
  size_t replaced_length = 0;  // bytes the trampoline stands in for: copied, or the patch when longer
  uint8_t original[kMaxCopiedBytes] = {};  // the target's bytes when the trampoline was built
  size_t instruction_count = 0;
  uint8_t source_offsets[kMaxCopiedInstructions] = {};
  uint8_t trampoline_offsets[kMaxCopiedInstructions] = {};
  bool enabled = false;
};

// Fills a hook entry from its built trampoline and the addresses chosen for it.
HookEntry MakeHookEntry(uint64_t target, const uint8_t* target_bytes, uint64_t detour, uint64_t relay,
                        uint64_t trampoline_address, const Trampoline& trampoline);

// Where a thread stopped at `ip` must continue once the hook is written: the
// matching instruction in the trampoline, or `ip` itself when it lies outside
// the replaced bytes (or not on one of their instruction boundaries).
uint64_t RelocateInstructionPointer(const HookEntry& hook, uint64_t ip);

class HookTable {
 public:
  HookEntry* Find(uint64_t target);
  void Add(const HookEntry& entry) { entries_.push_back(entry); }
  std::vector<HookEntry>& entries() { return entries_; }

 private:
  std::vector<HookEntry> entries_;
};

}  // namespace tamrisk::hookengine

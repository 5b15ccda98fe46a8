/*
 * Builds the record of one hook, finds records by target address, and moves an instruction pointer
 * from the replaced code to its copy in the trampoline.
 */
#include "hookengine/hook_table.h"

#include <algorithm>

namespace tamrisk::hookengine {

HookEntry MakeHookEntry(uint64_t target, const uint8_t* target_bytes, uint64_t detour, uint64_t relay,
                        uint64_t trampoline_address, const Trampoline& trampoline) {
  HookEntry entry;
  entry.target = target;
  entry.detour = detour;
  entry.relay = relay;
  entry.trampoline = trampoline_address;
  WriteRelativeJump(entry.patch, target, relay);
  entry.copied_length = trampoline.copied_length;
  // The patch overwrites kPatchSize bytes even when fewer were copied, so the larger count is
  // saved; the cap keeps it within original.
  entry.replaced_length = std::min(std::max(trampoline.copied_length, kPatchSize), kMaxCopiedBytes);
  // target_bytes must still hold the unpatched code, with replaced_length bytes readable.
  std::copy_n(target_bytes, entry.replaced_length, entry.original);
  entry.instruction_count = trampoline.instruction_count;
  std::copy_n(trampoline.source_offsets, trampoline.instruction_count, entry.source_offsets);
  std::copy_n(trampoline.trampoline_offsets, trampoline.instruction_count, entry.trampoline_offsets);
  return entry;
}

uint64_t RelocateInstructionPointer(const HookEntry& hook, uint64_t ip) {
  if (ip < hook.target || ip >= hook.target + hook.copied_length) return ip;
  const uint64_t offset = ip - hook.target;
  // The two offset arrays pair up by index, because an instruction may sit at a different offset
  // in the trampoline.
  for (size_t i = 0; i < hook.instruction_count; ++i)
    if (hook.source_offsets[i] == offset) return hook.trampoline + hook.trampoline_offsets[i];
  return ip;
}

HookEntry* HookTable::Find(uint64_t target) {
  // The returned pointer goes into the vector, so a later Add may invalidate it.
  for (HookEntry& entry : entries_)
    if (entry.target == target) return &entry;
  return nullptr;
}

}  // namespace tamrisk::hookengine

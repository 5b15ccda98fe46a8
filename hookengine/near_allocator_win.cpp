/*
 * Hands out fixed-size code slots close enough to a hooked function for a rel32 jump. AllocateSlot
 * first tries the blocks it already owns, then has AllocateBlockNear search free address space
 * below and above the target, and checks that the new block is in reach. Blocks are left
 * execute-read, so slot contents have to go in through WriteCode.
 */
#include "hookengine/near_allocator_win.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "hookengine/trampoline_builder.h"

namespace tamrisk::hookengine {
namespace {

constexpr size_t kBlockSize = 64 * 1024;
// Keeps whole blocks comfortably inside the ±2 GB that a rel32 can reach.
constexpr uint64_t kReach = 0x7FF00000ull;

// A rel32 counts from the end of the 5-byte patch, hence the added kPatchSize. If the start and
// the end of the slot both fit, every byte between them fits too.
bool SlotInReach(uint64_t target, const uint8_t* slot) {
  const uint64_t from = target + kPatchSize;
  const uint64_t begin = reinterpret_cast<uint64_t>(slot);
  return FitsRel32(from, begin) && FitsRel32(from, begin + kHookSlotSize);
}

// The address must be a non-zero multiple of the allocation granularity: zero would let the system
// choose the place. The int3 fill needs the block writable, so it comes before the switch to
// execute-read.
uint8_t* TryAllocateAt(uint64_t address) {
  void* block = VirtualAlloc(reinterpret_cast<void*>(address), kBlockSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (block == nullptr) return nullptr;
  std::memset(block, 0xCC, kBlockSize);
  DWORD old = 0;
  if (!VirtualProtect(block, kBlockSize, PAGE_EXECUTE_READ, &old)) {
    VirtualFree(block, 0, MEM_RELEASE);
    return nullptr;
  }
  return static_cast<uint8_t*>(block);
}

}  // namespace

uint8_t* NearAllocator::AllocateBlockNear(uint64_t target) {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  const uint64_t granularity = info.dwAllocationGranularity;
  const uint64_t min_app = reinterpret_cast<uint64_t>(info.lpMinimumApplicationAddress);
  const uint64_t max_app = reinterpret_cast<uint64_t>(info.lpMaximumApplicationAddress);
  const uint64_t low = target > min_app + kReach ? target - kReach : min_app;
  const uint64_t high = (max_app - target > kReach ? target + kReach : max_app) - kBlockSize;
  const uint64_t start = target - target % granularity;

  // Downwards first: images sit high, free space below them is common.
  for (uint64_t address = start; address >= low && address >= granularity;) {
    MEMORY_BASIC_INFORMATION region;
    if (VirtualQuery(reinterpret_cast<void*>(address), &region, sizeof region) == 0) break;
    if (region.State == MEM_FREE && region.RegionSize >= kBlockSize) {
      if (uint8_t* block = TryAllocateAt(address)) return block;
    }
    // Continue below the allocation that covers this address.
    const uint64_t below = reinterpret_cast<uint64_t>(region.State == MEM_FREE ? region.BaseAddress : region.AllocationBase);
    // With a granularity of 0x10000, an allocation based at 0x7FF612340000 makes 0x7FF612330000
    // the next try. Taking the minimum with address keeps the scan moving strictly down.
    const uint64_t next = std::min(below - below % granularity, address);
    if (next < granularity) break;
    address = next - granularity;
  }
  for (uint64_t address = start + granularity; address <= high;) {
    MEMORY_BASIC_INFORMATION region;
    if (VirtualQuery(reinterpret_cast<void*>(address), &region, sizeof region) == 0) break;
    if (region.State == MEM_FREE && region.RegionSize >= kBlockSize) {
      if (uint8_t* block = TryAllocateAt(address)) return block;
    }
    const uint64_t end = reinterpret_cast<uint64_t>(region.BaseAddress) + region.RegionSize;
    // Rounds up to a boundary: a region ending at 0x21000 gives 0x30000 when the granularity is
    // 0x10000.
    const uint64_t next = (end + granularity - 1) / granularity * granularity;
    address = next > address ? next : address + granularity;
  }
  return nullptr;
}

uint8_t* NearAllocator::AllocateSlot(uint64_t target) {
  for (Block& block : blocks_) {
    if (block.used + kHookSlotSize > kBlockSize) continue;
    uint8_t* slot = block.base + block.used;
    if (!SlotInReach(target, slot)) continue;
    block.used += kHookSlotSize;
    return slot;
  }
  uint8_t* base = AllocateBlockNear(target);
  if (base == nullptr) return nullptr;
  if (!SlotInReach(target, base)) {
    VirtualFree(base, 0, MEM_RELEASE);
    return nullptr;
  }
  blocks_.push_back(Block{base, kHookSlotSize});
  return base;
}

// Lowers the fill mark only when the slot is the topmost one of a block; any other pointer changes
// nothing.
void NearAllocator::ReleaseLastSlot(uint8_t* slot) {
  for (Block& block : blocks_)
    if (block.used >= kHookSlotSize && block.base + block.used - kHookSlotSize == slot) block.used -= kHookSlotSize;
}

// Returns false with nothing written when the pages cannot be made writable.
bool WriteCode(void* destination, const void* bytes, size_t count) {
  DWORD old = 0;
  if (!VirtualProtect(destination, count, PAGE_EXECUTE_READWRITE, &old)) return false;
  std::memcpy(destination, bytes, count);
  DWORD ignored = 0;
  VirtualProtect(destination, count, old, &ignored);
  FlushInstructionCache(GetCurrentProcess(), destination, count);
  return true;
}

}  // namespace tamrisk::hookengine

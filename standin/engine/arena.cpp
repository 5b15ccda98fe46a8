/*
 * Hands out memory by advancing one atomic offset through a reserved address range, committing
 * pages as the offset grows. An allocation claims its range first, then checks under the shared
 * lock whether it is committed, and takes the exclusive lock only to commit more. The size stored
 * ahead of each block tells the free how much to poison.
 */
#include "standin/engine/arena.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace standin {
namespace {

constexpr std::size_t kReserve = std::size_t{1} << 30;  // address space, committed as it is used
constexpr std::size_t kCommitStep = std::size_t{4} << 20;
constexpr std::size_t kHeader = 16;                      // the block's size, then padding

std::uint8_t* g_base = nullptr;
std::atomic<std::size_t> g_used{0};
std::size_t g_committed = 0;
SRWLOCK g_commitLock = SRWLOCK_INIT;

[[noreturn]] void OutOfArena() {
  std::fprintf(stderr, "amnesiathebunker: the render arena is used up\n");
  std::exit(3);
}

void EnsureCommitted(std::size_t end) {
  AcquireSRWLockExclusive(&g_commitLock);
  if (!g_base) g_base = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, kReserve, MEM_RESERVE, PAGE_NOACCESS));
  if (!g_base) OutOfArena();
  // Another thread may have committed this far in the meantime, in which case nothing is left to
  // do. An end at 5 MiB takes two steps from zero.
  while (g_committed < end) {
    if (!VirtualAlloc(g_base + g_committed, kCommitStep, MEM_COMMIT, PAGE_READWRITE)) OutOfArena();
    g_committed += kCommitStep;
  }
  ReleaseSRWLockExclusive(&g_commitLock);
}

}  // namespace

void* ArenaAlloc(std::size_t size) {
  // Rounds header and size up to a multiple of 16: 20 bytes take 48.
  const std::size_t total = (kHeader + size + 15) & ~std::size_t{15};
  const std::size_t at = g_used.fetch_add(total, std::memory_order_relaxed);
  if (at + total > kReserve) OutOfArena();
  AcquireSRWLockShared(&g_commitLock);
  const bool committed = g_base && at + total <= g_committed;
  ReleaseSRWLockShared(&g_commitLock);
  if (!committed) EnsureCommitted(at + total);
  std::uint8_t* block = g_base + at;
  std::memcpy(block, &size, sizeof size);
  return block + kHeader;  // fresh pages are zero and never handed out again
}

void ArenaFree(void* pointer) {
  if (!pointer) return;
  std::uint8_t* block = static_cast<std::uint8_t*>(pointer) - kHeader;
  std::size_t size = 0;
  std::memcpy(&size, block, sizeof size);
  // The header is left intact; only the caller's bytes are overwritten.
  std::memset(pointer, kPoisonByte, size);
}

}  // namespace standin

namespace standin {

bool InArena(const void* pointer) {
  const auto* p = static_cast<const std::uint8_t*>(pointer);
  return g_base && p >= g_base && p < g_base + g_used.load(std::memory_order_acquire) &&
         (reinterpret_cast<std::uintptr_t>(p) & 7) == 0;
}

}  // namespace standin

#include "standin/engine/runtime_rand.h"

#include <windows.h>

#include <atomic>
#include <cstdint>

namespace standin {
namespace {

using RandFunction = int (*)();
RandFunction g_rand = nullptr;
// The fixed sequence: an LCG of the game's own, never seeded by anyone.
std::atomic<std::uint32_t> g_fixed{1};

}  // namespace

void LoadRuntimeRand(bool load) {
  if (!load) return;
  HMODULE ucrt = LoadLibraryW(L"ucrtbase.dll");
  if (ucrt) g_rand = reinterpret_cast<RandFunction>(reinterpret_cast<void*>(GetProcAddress(ucrt, "rand")));
}

int RuntimeRand() {
  if (g_rand) return g_rand();
  const std::uint32_t next = g_fixed.load(std::memory_order_relaxed) * 1103515245u + 12345u;
  g_fixed.store(next, std::memory_order_relaxed);
  return static_cast<int>((next >> 16) & 0x7FFF);
}

}  // namespace standin

#include "probes/sampler_walk.h"

#include <cstring>

namespace tamrisk {
namespace {

template <typename T>
T At(const uint8_t* base, size_t offset) {
  T value;
  std::memcpy(&value, base + offset, sizeof value);
  return value;
}

}  // namespace

bool ReadUnwindTable(const uint8_t* base, uint32_t imageSize, const UnwindEntry*& table, uint32_t& count) {
  if (base == nullptr || imageSize < 64 || At<uint16_t>(base, 0) != 0x5A4D) return false;
  const uint32_t nt = At<uint32_t>(base, 60);
  // Signature, file header (20), optional header up to the exception directory (136 + 8).
  constexpr uint32_t kOptional = 24;
  if (nt > imageSize || imageSize - nt < kOptional + 144) return false;
  if (At<uint32_t>(base, nt) != 0x4550 || At<uint16_t>(base, nt + kOptional) != 0x20B) return false;
  if (At<uint32_t>(base, nt + kOptional + 108) < 4) return false;
  const uint32_t rva = At<uint32_t>(base, nt + kOptional + 136);
  const uint32_t size = At<uint32_t>(base, nt + kOptional + 140);
  if (rva == 0 || size < sizeof(UnwindEntry) || rva > imageSize || imageSize - rva < size) return false;
  table = reinterpret_cast<const UnwindEntry*>(base + rva);
  count = size / sizeof(UnwindEntry);
  return true;
}

ptrdiff_t FindSamplerModule(const SamplerModule* modules, size_t count, uint64_t address) {
  size_t lo = 0, hi = count;  // the first module whose base lies above address is at hi
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (modules[mid].base <= address) lo = mid + 1;
    else hi = mid;
  }
  if (lo == 0) return -1;
  const SamplerModule& m = modules[lo - 1];
  return address - m.base < m.size ? static_cast<ptrdiff_t>(lo - 1) : -1;
}

const UnwindEntry* FindUnwindEntry(const UnwindEntry* table, uint32_t count, uint32_t rva) {
  uint32_t lo = 0, hi = count;  // the first entry ending above rva
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (table[mid].end <= rva) lo = mid + 1;
    else hi = mid;
  }
  if (lo == count) return nullptr;
  return table[lo].begin <= rva && rva < table[lo].end ? &table[lo] : nullptr;
}

}  // namespace tamrisk

#pragma once
// Reading the game's objects by field offset: pointers (read whole, aligned or
// not) and the arrays the game keeps as a pair of begin and end pointers.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tamrisk {

inline uint8_t* PointerAt(const uint8_t* object, size_t offset) {
  uint64_t value;
  std::memcpy(&value, object + offset, sizeof value);
  return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(value));
}

// Entries of entryBytes between the pointers at beginAt and endAt; 0 when the
// end does not lie past the begin.
inline size_t EntriesBetween(const uint8_t* object, size_t beginAt, size_t endAt, size_t entryBytes) {
  const uint8_t* begin = PointerAt(object, beginAt);
  const uint8_t* end = PointerAt(object, endAt);
  return end > begin ? static_cast<size_t>(end - begin) / entryBytes : 0;
}

}  // namespace tamrisk

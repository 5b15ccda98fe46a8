#pragma once
// A field of one of the game's objects by its byte offset, read whole whatever
// its alignment.
#include <cstdint>
#include <cstring>

namespace tamrisk {

template <typename T>
T ReadField(const void* object, uint32_t offset) {
  T value;
  std::memcpy(&value, static_cast<const uint8_t*>(object) + offset, sizeof value);
  return value;
}

}  // namespace tamrisk

#pragma once
// The 64-bit hash frame capture writes for each captured frame: whole 8-byte
// little-endian words mixed in one multiply-rotate-multiply chain, the tail
// bytes folded in FNV style, and a final shift. Two runs that present the same
// pixels (padding included) write the same hash.
#include <cstddef>
#include <cstdint>

namespace tamrisk {

uint64_t FrameHash(const uint8_t* bytes, size_t length);

}  // namespace tamrisk

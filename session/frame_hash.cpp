#include "session/frame_hash.h"

#include <bit>
#include <cstring>

namespace tamrisk {
namespace {

constexpr uint64_t kLengthKey = 0x9E3779B97F4A7C15ull;
constexpr uint64_t kWordFactor = 0xBF58476D1CE4E5B9ull;
constexpr uint64_t kMixFactor = 0x94D049BB133111EBull;
constexpr uint64_t kBytePrime = 0x100000001B3ull;

static_assert(std::endian::native == std::endian::little, "words are read as they lie in memory");

inline uint64_t MixWord(uint64_t a, uint64_t word) { return std::rotl(a ^ (word * kWordFactor), 31) * kMixFactor; }

inline uint64_t LoadWord(const uint8_t* at) {
  uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

}  // namespace

uint64_t FrameHash(const uint8_t* bytes, size_t length) {
  uint64_t a = static_cast<uint64_t>(length) ^ kLengthKey;
  const size_t words = length / 8;
  size_t i = 0;
  // Four words per round: the loads and their first products do not wait on
  // the chain, so only the xor, the rotation and one product are serial.
  for (; i + 4 <= words; i += 4) {
    const uint8_t* at = bytes + i * 8;
    a = MixWord(a, LoadWord(at));
    a = MixWord(a, LoadWord(at + 8));
    a = MixWord(a, LoadWord(at + 16));
    a = MixWord(a, LoadWord(at + 24));
  }
  for (; i < words; ++i) a = MixWord(a, LoadWord(bytes + i * 8));
  for (size_t j = words * 8; j < length; ++j) a = (a ^ bytes[j]) * kBytePrime;
  return a ^ (a >> 29);
}

}  // namespace tamrisk

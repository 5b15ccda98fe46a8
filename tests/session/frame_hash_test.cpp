#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "session/frame_hash.h"

namespace tamrisk {
namespace {

// The hash as its description reads, one step at a time: words assembled from
// bytes, the rotation written out with shifts, the tail byte by byte.
uint64_t HashByTheSteps(const std::vector<uint8_t>& bytes) {
  uint64_t a = bytes.size() ^ 0x9E3779B97F4A7C15ull;
  size_t at = 0;
  while (bytes.size() - at >= 8) {
    uint64_t word = 0;
    for (int i = 7; i >= 0; --i) word = (word << 8) | bytes[at + i];
    a = a ^ (word * 0xBF58476D1CE4E5B9ull);
    a = (a << 31) | (a >> 33);
    a = a * 0x94D049BB133111EBull;
    at += 8;
  }
  for (; at < bytes.size(); ++at) a = (a ^ bytes[at]) * 0x100000001B3ull;
  return a ^ (a >> 29);
}

uint64_t Hash(const std::vector<uint8_t>& bytes) { return FrameHash(bytes.data(), bytes.size()); }

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(FrameHash, KnownValues) {
  EXPECT_EQ(Hash(Bytes("abc")), 0x2302fb5d0215f6a2ull);
  EXPECT_EQ(FrameHash(nullptr, 0), 0x9e3779bd8ef1b1deull);
}

TEST(FrameHash, MatchesTheStepsForWordsAndTails) {
  std::mt19937 random(7);
  // Around the word size and the four-word rounds, and one padded 1366-pixel row.
  for (size_t length : {1u, 7u, 8u, 9u, 15u, 16u, 31u, 32u, 33u, 39u, 40u, 63u, 64u, 65u, 4100u, 4103u}) {
    std::vector<uint8_t> bytes(length);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    EXPECT_EQ(Hash(bytes), HashByTheSteps(bytes)) << length;
  }
}

TEST(FrameHash, EveryByteAndTheLengthCount) {
  const std::vector<uint8_t> base(37, 0);
  const uint64_t hash = Hash(base);
  for (size_t i = 0; i < base.size(); ++i) {
    std::vector<uint8_t> changed = base;
    changed[i] = 1;
    EXPECT_NE(Hash(changed), hash) << i;
  }
  // Zero padding is hashed too: one more zero byte is another frame.
  EXPECT_NE(Hash(std::vector<uint8_t>(38, 0)), hash);
}

}  // namespace
}  // namespace tamrisk

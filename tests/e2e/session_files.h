#pragma once
// What a session leaves in the game's folder, as the end-to-end tests read it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace tamrisk::testing {

inline std::string ForwardSlashes(std::string text) {
  for (char& c : text)
    if (c == '\\') c = '/';
  return text;
}

struct Sample {
  int32_t tick;
  uint32_t marker;
  float x, y, z, angle76, angle72;
  uint32_t poseRead;
};
static_assert(sizeof(Sample) == 32);

// The camera track as written: a 24-byte header starting "ATBTRK01", then whole samples.
inline std::vector<Sample> TrackSamples(const std::string& bytes) {
  std::vector<Sample> samples;
  if (bytes.size() < 24 || bytes.compare(0, 8, "ATBTRK01") != 0 || (bytes.size() - 24) % 32 != 0) return samples;
  samples.resize((bytes.size() - 24) / 32);
  std::memcpy(samples.data(), bytes.data() + 24, bytes.size() - 24);
  return samples;
}

// A save the stand-in game can load.
inline constexpr char kPreparedSave[] = "standin-save 1\nclock=5\nx=1\ny=2\nz=3\nyaw=0.5\npitch=0.25\n";

}  // namespace tamrisk::testing

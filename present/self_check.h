#pragma once
// The one-time comparison of the presented frame with the GL frame: which
// pixels are sampled and how the result reads.
#include <array>
#include <cstdint>
#include <string>

namespace tamrisk {

struct SamplePoint {
  uint32_t x = 0;
  uint32_t y = 0;    // top-down row, as Direct3D stores it
  uint32_t glY = 0;  // the same row counted bottom-up, as glReadPixels takes it
};

constexpr int kSelfCheckSamples = 16;

// Rows H(2j+1)/8 for j = 0..3, each at columns W/8, 3W/8, 5W/8, 7W/8.
std::array<SamplePoint, kSelfCheckSamples> SelfCheckPoints(uint32_t width, uint32_t height);

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// Counts matches; keeps the first difference.
class SelfCheckTally {
 public:
  void Add(const SamplePoint& point, Rgb gl, Rgb d3d);
  int matches() const { return matches_; }
  bool AllMatch() const { return matches_ == kSelfCheckSamples; }
  // "DXGI present self-check: N of 16 sampled pixels match the GL frame" and,
  // after a difference, "; first difference at (x,y): GL r,g,b, D3D r,g,b".
  std::string Line() const;

 private:
  int matches_ = 0;
  std::string firstDifference_;
};

}  // namespace tamrisk

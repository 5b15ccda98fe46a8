/*
 * Spreads 16 sample points over the frame as the cell centres of a 4 x 4 grid and tallies the
 * colour pairs given for them; a match is exact, without tolerance.
 */
#include "present/self_check.h"

#include "core/wide_text.h"

namespace tamrisk {

std::array<SamplePoint, kSelfCheckSamples> SelfCheckPoints(uint32_t width, uint32_t height) {
  std::array<SamplePoint, kSelfCheckSamples> points{};
  for (uint32_t j = 0; j < 4; ++j) {
    // Height 1080 gives rows 135, 405, 675 and 945, the first with glY 944. Height must not be 0,
    // or glY wraps.
    const uint32_t y = static_cast<uint32_t>(static_cast<uint64_t>(height) * (2 * j + 1) / 8);
    for (uint32_t i = 0; i < 4; ++i) {
      const uint32_t x = static_cast<uint32_t>(static_cast<uint64_t>(width) * (2 * i + 1) / 8);
      points[j * 4 + i] = {x, y, height - y - 1};
    }
  }
  return points;
}

void SelfCheckTally::Add(const SamplePoint& point, Rgb gl, Rgb d3d) {
  if (gl == d3d) {
    ++matches_;
    return;
  }
  // An empty string means no difference so far; later ones leave the text alone.
  if (firstDifference_.empty())
    firstDifference_ = FormatNarrow("; first difference at (%u,%u): GL %u,%u,%u, D3D %u,%u,%u", point.x, point.y, gl.r,
                                    gl.g, gl.b, d3d.r, d3d.g, d3d.b);
}

std::string SelfCheckTally::Line() const {
  return FormatNarrow("DXGI present self-check: %d of 16 sampled pixels match the GL frame", matches_) +
         firstDifference_;
}

}  // namespace tamrisk

#pragma once
// The 54 bytes in front of a captured frame's pixels: a BITMAPFILEHEADER and a
// BITMAPINFOHEADER for 24-bit rows stored bottom-up, the layout glReadPixels
// gives with BGR bytes and a pack alignment of 4, so the pixels need no change.
#include <array>
#include <cstdint>

namespace tamrisk {

inline constexpr uint32_t kBmpHeaderSize = 54;

std::array<uint8_t, kBmpHeaderSize> BmpHeader(int32_t width, int32_t height, uint32_t stride);

}  // namespace tamrisk

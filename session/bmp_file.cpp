/*
 * Writes the header byte by byte, low byte first, so neither struct padding nor the machine's byte
 * order affects it.
 */
#include "session/bmp_file.h"

namespace tamrisk {
namespace {

void Put16(std::array<uint8_t, kBmpHeaderSize>& out, uint32_t at, uint16_t value) {
  out[at] = static_cast<uint8_t>(value);
  out[at + 1] = static_cast<uint8_t>(value >> 8);
}

void Put32(std::array<uint8_t, kBmpHeaderSize>& out, uint32_t at, uint32_t value) {
  for (uint32_t i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

// The stride must include the row padding. Width 5, height 2 and stride 16 give 32 pixel bytes and
// a file size of 86.
std::array<uint8_t, kBmpHeaderSize> BmpHeader(int32_t width, int32_t height, uint32_t stride) {
  const uint32_t imageSize = stride * static_cast<uint32_t>(height);
  std::array<uint8_t, kBmpHeaderSize> out{};  // reserved, resolution and colour counts stay 0
  Put16(out, 0, 0x4D42);                      // "BM"
  Put32(out, 2, kBmpHeaderSize + imageSize);
  Put32(out, 10, kBmpHeaderSize);
  // The size of the BITMAPINFOHEADER, which starts here at offset 14.
  Put32(out, 14, 40);
  Put32(out, 18, static_cast<uint32_t>(width));
  Put32(out, 22, static_cast<uint32_t>(height));  // positive: the first row is the bottom one
  // One colour plane, then 24 bits per pixel.
  Put16(out, 26, 1);
  Put16(out, 28, 24);
  Put32(out, 30, 0);  // no compression
  Put32(out, 34, imageSize);
  return out;
}

}  // namespace tamrisk

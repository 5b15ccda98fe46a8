/*
 * Turns the bytes of an executable file into an image indexed by RVA, copying the headers and then
 * each section's raw data to its virtual address. Relocations are not applied and imports not
 * bound.
 */
#include "tests/host/pe_file_layout.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "host/pe_headers.h"

namespace tamrisk::test_images {

std::optional<std::vector<std::uint8_t>> LayOutFileImage(const std::vector<std::uint8_t>& file) {
  const ImageBytes view(file.data(), file.size());
  const std::optional<PeHeaders> headers = ReadPeHeaders(view);
  if (!headers || headers->sizeOfImage == 0) return std::nullopt;
  std::vector<std::uint8_t> image(headers->sizeOfImage, 0);
  const std::uint64_t headerBytes = std::min<std::uint64_t>({file.size(), image.size(), 0x1000});
  std::memcpy(image.data(), file.data(), headerBytes);
  for (std::uint32_t i = 0; i < headers->sectionCount; ++i) {
    const std::uint64_t at = headers->sectionTableOffset + 40ull * i;
    if (!view.Contains(at, 40)) return std::nullopt;
    const std::uint64_t virtualSize = view.U32(at + 8);
    const std::uint64_t virtualAddress = view.U32(at + 12);
    const std::uint64_t rawSize = view.U32(at + 16);
    const std::uint64_t rawOffset = view.U32(at + 20);
    // Raw data may be padded beyond the virtual size: raw 0x200 with virtual 0x123 copies 0x123
    // bytes. A virtual size of 0 means the raw size counts.
    const std::uint64_t count = std::min(rawSize, virtualSize == 0 ? rawSize : virtualSize);
    // The address is checked before the subtraction, which therefore cannot wrap.
    if (!view.Contains(rawOffset, count) || virtualAddress > image.size() || image.size() - virtualAddress < count) {
      return std::nullopt;
    }
    std::memcpy(image.data() + virtualAddress, file.data() + rawOffset, count);
  }
  return image;
}

// An empty file gives an empty vector; only a failed open gives no value.
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace tamrisk::test_images

#pragma once
// An executable file laid out as the loader would map it (headers and each
// section's raw data at their RVAs, the rest zero), without running anything.
// Whatever the file holds, nothing is read outside it or written outside the
// image.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tamrisk {

struct MappedImage {
  std::vector<uint8_t> bytes;  // SizeOfImage bytes from RVA 0
  uint64_t imageBase = 0;      // the preferred load address the file's absolute addresses assume
  uint16_t machine = 0;
  uint32_t timeStamp = 0;
  uint32_t sizeOfImage = 0;
  std::vector<std::string> warnings;  // sections the file does not hold in full
};

// Larger images are refused rather than allocated (the game's is about 10 MiB).
inline constexpr uint32_t kMaxMappedImageSize = 1u << 30;

// Empty, with a one-line reason, unless the bytes are a PE32+ image.
std::optional<MappedImage> MapImageFile(std::span<const uint8_t> file, std::string& reason);

}  // namespace tamrisk

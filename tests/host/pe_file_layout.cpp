#include "tests/host/pe_file_layout.h"

#include <fstream>
#include <iterator>

#include "host/image_file.h"

namespace tamrisk::test_images {

std::optional<std::vector<std::uint8_t>> LayOutFileImage(const std::vector<std::uint8_t>& file) {
  std::string reason;
  std::optional<MappedImage> mapped = MapImageFile(file, reason);
  if (!mapped || !mapped->warnings.empty()) return std::nullopt;
  return std::move(mapped->bytes);
}

// An empty file gives an empty vector; only a failed open gives no value.
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace tamrisk::test_images

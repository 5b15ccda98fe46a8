#pragma once
// Lays a PE32+ file out as the loader would map it, so that the image services
// can run on an executable read from disk.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tamrisk::test_images {

// Empty when the headers are not PE32+ or a section's raw data lies outside the file.
std::optional<std::vector<std::uint8_t>> LayOutFileImage(const std::vector<std::uint8_t>& file);

std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path);

}  // namespace tamrisk::test_images

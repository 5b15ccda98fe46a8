#pragma once
// Locating the NT headers of a PE32+ image; shared by the image parser and the
// import walker.
#include <cstdint>
#include <optional>

#include "host/image_bytes.h"

namespace tamrisk {

struct PeHeaders {
  std::uint64_t ntOffset = 0;
  std::uint16_t sectionCount = 0;
  std::uint64_t sectionTableOffset = 0;
  std::uint32_t sizeOfImage = 0;
  std::uint32_t directoryCount = 0;  // NumberOfRvaAndSizes as stored
};

struct DataDirectory {
  std::uint32_t rva = 0;
  std::uint32_t size = 0;
};

// Empty unless the DOS signature, the NT signature and the PE32+ magic are in
// place and the fixed part of the optional header lies within the bytes.
std::optional<PeHeaders> ReadPeHeaders(const ImageBytes& bytes);

// Directory index of the headers; empty when the header does not list it or it
// lies outside the bytes.
std::optional<DataDirectory> ReadDataDirectory(const ImageBytes& bytes, const PeHeaders& headers,
                                               std::uint32_t index);

}  // namespace tamrisk

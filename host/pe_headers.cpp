/*
 * Validates the fixed headers of a 64-bit PE image and looks up single data directories in them.
 * ReadPeHeaders comes first, because ReadDataDirectory builds on the ntOffset and directoryCount
 * it returns.
 */
#include "host/pe_headers.h"

namespace tamrisk {
namespace {
constexpr std::uint16_t kDosSignature = 0x5A4D;
constexpr std::uint32_t kNtSignature = 0x00004550;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;
constexpr std::uint64_t kFileHeaderOffset = 4;
constexpr std::uint64_t kOptionalHeaderOffset = 24;
constexpr std::uint64_t kSizeOfImageOffset = 56;
constexpr std::uint64_t kDirectoryCountOffset = 108;
constexpr std::uint64_t kDirectoriesOffset = 112;
}  // namespace

std::optional<PeHeaders> ReadPeHeaders(const ImageBytes& bytes) {
  if (!bytes.Contains(0, 0x40) || bytes.U16(0) != kDosSignature) return std::nullopt;
  PeHeaders headers;
  headers.ntOffset = bytes.U32(0x3C);
  const std::uint64_t optional = headers.ntOffset + kOptionalHeaderOffset;
  // The 136 bytes checked here (24 + 112) end right after the directory count, so the header reads
  // below stay inside them.
  if (!bytes.Contains(headers.ntOffset, kOptionalHeaderOffset + kDirectoriesOffset)) return std::nullopt;
  if (bytes.U32(headers.ntOffset) != kNtSignature || bytes.U16(optional) != kPe32PlusMagic) return std::nullopt;
  headers.sectionCount = bytes.U16(headers.ntOffset + kFileHeaderOffset + 2);
  const std::uint16_t optionalSize = bytes.U16(headers.ntOffset + kFileHeaderOffset + 16);
  // The table follows the optional header at its stored size: ntOffset 0x80 and size 0xF0 give
  // 0x98 + 0xF0 = 0x188. This offset is not bounds-checked here.
  headers.sectionTableOffset = optional + optionalSize;
  headers.sizeOfImage = bytes.U32(optional + kSizeOfImageOffset);
  headers.directoryCount = bytes.U32(optional + kDirectoryCountOffset);
  return headers;
}

std::optional<DataDirectory> ReadDataDirectory(const ImageBytes& bytes, const PeHeaders& headers,
                                               std::uint32_t index) {
  if (index >= headers.directoryCount) return std::nullopt;
  const std::uint64_t at = headers.ntOffset + kOptionalHeaderOffset + kDirectoriesOffset + 8ull * index;
  // directoryCount is only what the header states, so a listed entry can still lie past the bytes.
  if (!bytes.Contains(at, 8)) return std::nullopt;
  return DataDirectory{bytes.U32(at), bytes.U32(at + 4)};
}

}  // namespace tamrisk

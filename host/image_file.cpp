#include "host/image_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/wide_text.h"
#include "host/image_bytes.h"
#include "host/pe_headers.h"

namespace tamrisk {
namespace {

constexpr uint64_t kSectionHeaderSize = 40;
constexpr uint64_t kOptionalHeaderOffset = 24;
constexpr uint16_t kPe32Magic = 0x10B;
constexpr uint16_t kPe32PlusMagic = 0x20B;

std::string Hex(uint64_t value) { return FormatNarrow("0x%llX", static_cast<unsigned long long>(value)); }

// Why ReadPeHeaders refused the file, in the terms a user can check.
std::string WhyNotPe32Plus(const ImageBytes& file) {
  if (file.size() == 0) return "empty file";
  if (!file.Contains(0, 0x40)) return "too short for a DOS header (" + std::to_string(file.size()) + " bytes)";
  if (file.U16(0) != 0x5A4D) return "no MZ signature: not an executable";
  const uint64_t nt = file.U32(0x3C);
  if (!file.Contains(nt, 4) || file.U32(nt) != 0x00004550)
    return "no PE signature at the NT header offset " + Hex(nt);
  constexpr const char* kCutOff = "the optional header is cut off by the end of the file";
  if (!file.Contains(nt + kOptionalHeaderOffset, 2)) return kCutOff;
  const uint16_t magic = file.U16(nt + kOptionalHeaderOffset);
  if (magic == kPe32Magic) return "a 32-bit (PE32) image, not PE32+";
  if (magic != kPe32PlusMagic) return "optional header magic " + Hex(magic) + " is not PE32+";
  return kCutOff;  // past the magic, before the data directories
}

// Copies [offset, offset + count) of the file to rva, clipped to both ends;
// false when any of it was clipped.
bool CopyClipped(const ImageBytes& file, uint64_t offset, uint64_t count, uint64_t rva, std::vector<uint8_t>& image) {
  uint64_t available = offset < file.size() ? std::min(count, file.size() - offset) : 0;
  const bool whole = available == count;
  if (rva >= image.size()) return whole && count == 0;
  available = std::min(available, image.size() - rva);
  if (available > 0) std::memcpy(image.data() + rva, file.At(offset), available);
  return whole && rva + count <= image.size();
}

}  // namespace

std::optional<MappedImage> MapImageFile(std::span<const uint8_t> bytes, std::string& reason) {
  const ImageBytes file(bytes.data(), bytes.size());
  const std::optional<PeHeaders> headers = ReadPeHeaders(file);
  if (!headers) {
    reason = WhyNotPe32Plus(file);
    return std::nullopt;
  }
  const uint64_t optional = headers->ntOffset + kOptionalHeaderOffset;
  if (headers->sizeOfImage == 0 || headers->sizeOfImage > kMaxMappedImageSize) {
    reason = "SizeOfImage " + Hex(headers->sizeOfImage) + " is not a size an image can have";
    return std::nullopt;
  }

  MappedImage mapped;
  mapped.machine = file.U16(headers->ntOffset + 4);
  mapped.timeStamp = file.U32(headers->ntOffset + 8);
  mapped.sizeOfImage = headers->sizeOfImage;
  mapped.imageBase = file.U64(optional + 24);
  mapped.bytes.assign(headers->sizeOfImage, 0);

  const uint32_t sizeOfHeaders = file.U32(optional + 60);
  CopyClipped(file, 0, sizeOfHeaders, 0, mapped.bytes);

  // The loader refuses more than 96 sections; the table is read as far as the
  // file holds it, so an absurd count costs nothing.
  for (uint32_t i = 0; i < headers->sectionCount; ++i) {
    const uint64_t at = headers->sectionTableOffset + kSectionHeaderSize * i;
    if (!file.Contains(at, kSectionHeaderSize)) {
      mapped.warnings.push_back("the section table ends at the end of the file after " + std::to_string(i) + " of " +
                                std::to_string(headers->sectionCount) + " sections");
      break;
    }
    char name[9] = {};
    std::memcpy(name, file.At(at), 8);
    const uint32_t virtualSize = file.U32(at + 8);
    const uint32_t rva = file.U32(at + 12);
    const uint32_t rawSize = file.U32(at + 16);
    const uint32_t rawOffset = file.U32(at + 20);
    // Past its virtual size a section is the loader's zeros, not the file's bytes.
    const uint64_t count = virtualSize == 0 ? rawSize : std::min(rawSize, virtualSize);
    if (!CopyClipped(file, rawOffset, count, rva, mapped.bytes))
      mapped.warnings.push_back(std::string("section ") + name + " lies partly or wholly outside the file or the image");
  }
  return mapped;
}

}  // namespace tamrisk

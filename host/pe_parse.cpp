/*
 * Turns the raw bytes of a PE image into a HostImage and answers questions about its sections and
 * functions. ParseImageBytes fills in the section list and the location of the exception
 * directory's function table. The lookups then work on that result: IsFunctionStart first asks
 * IsInExecutableSection, then searches the function table in place. Section starts and the table
 * position are stored as addresses based on loadAddress, while table entries hold offsets from the
 * base.
 */
#include <algorithm>
#include <cstring>

#include "host/host_image.h"
#include "host/pe_headers.h"

namespace tamrisk {
namespace {
constexpr std::uint64_t kSectionHeaderSize = 40;
constexpr std::uint32_t kExceptionDirectory = 3;
constexpr std::uint32_t kFunctionEntrySize = 12;

struct FunctionRange {
  std::uint32_t begin;
  std::uint32_t end;
};

// The index must be below functionCount, which was cut to the readable bytes; nothing is checked
// here. The table's address is turned back into an offset into the bytes.
FunctionRange ReadFunctionRange(const HostImage& image, std::uint32_t index) {
  FunctionRange range;
  const std::uint8_t* entry = image.bytes + (image.functionTable - image.base) + 12ull * index;
  std::memcpy(&range.begin, entry, 4);
  std::memcpy(&range.end, entry + 4, 4);
  return range;
}
}  // namespace

bool ParseImageBytes(const std::uint8_t* bytes, std::uint64_t byteCount, std::uint64_t loadAddress,
                     HostImage& image) {
  const ImageBytes view(bytes, byteCount);
  const std::optional<PeHeaders> headers = ReadPeHeaders(view);
  if (!headers) return false;

  HostImage parsed;
  parsed.base = loadAddress;
  parsed.imageSize = headers->sizeOfImage;
  // Only the pointer is kept, so the bytes must outlive the image.
  parsed.bytes = bytes;
  parsed.readableSize = std::min<std::uint64_t>(byteCount, headers->sizeOfImage);

  // A section table cut short by the end of the bytes keeps the headers that fit.
  for (std::uint32_t i = 0; i < headers->sectionCount; ++i) {
    const std::uint64_t at = headers->sectionTableOffset + kSectionHeaderSize * i;
    if (!view.Contains(at, kSectionHeaderSize)) break;
    SectionInfo section;
    std::memcpy(section.name, view.At(at), 8);
    section.size = view.U32(at + 8);
    section.start = loadAddress + view.U32(at + 12);
    section.characteristics = view.U32(at + 36);
    parsed.sections.push_back(section);
  }

  // The function table is only trusted as far as it lies within the image.
  const std::optional<DataDirectory> exceptions = ReadDataDirectory(view, *headers, kExceptionDirectory);
  if (exceptions && exceptions->rva != 0 && exceptions->size >= kFunctionEntrySize) {
    const ImageBytes readable(bytes, parsed.readableSize);
    std::uint64_t count = exceptions->size / kFunctionEntrySize;
    if (exceptions->rva < readable.size()) {
      // Whole entries only: a size of 120 states 10 entries, but with 50 readable bytes left the
      // count becomes 4.
      count = std::min<std::uint64_t>(count, (readable.size() - exceptions->rva) / kFunctionEntrySize);
    } else {
      count = 0;
    }
    if (count > 0) {
      parsed.functionTable = loadAddress + exceptions->rva;
      parsed.functionCount = static_cast<std::uint32_t>(count);
    }
  }

  // The caller's image is written only on success; a failed parse leaves it as it was.
  image = std::move(parsed);
  return true;
}

const SectionInfo* FindSection(const HostImage& image, std::string_view name) {
  char wanted[8] = {};
  // Names longer than 8 characters are compared by their first 8; shorter ones stay padded with
  // zeros.
  std::memcpy(wanted, name.data(), std::min<std::size_t>(name.size(), 8));
  for (const SectionInfo& section : image.sections) {
    // strncmp over 8 bytes: equal up to the first zero or over all 8.
    if (std::strncmp(section.name, wanted, 8) == 0) return &section;
  }
  return nullptr;
}

bool IsInExecutableSection(const HostImage& image, std::uint64_t address) {
  for (const SectionInfo& section : image.sections) {
    // Testing the lower bound first keeps the subtraction from wrapping below zero.
    if ((section.characteristics & kSectionExecute) != 0 && address >= section.start &&
        address - section.start < section.size) {
      return true;
    }
  }
  return false;
}

// Without table evidence against it, an executable address counts as a start, since x64 leaf
// functions may have no entry.
bool IsFunctionStart(const HostImage& image, std::uint64_t address) {
  if (!IsInExecutableSection(image, address)) return false;
  if (image.functionCount == 0) return true;
  const std::uint64_t offset = address - image.base;
  if (offset > UINT32_MAX) return true;
  const std::uint32_t rva = static_cast<std::uint32_t>(offset);
  std::uint32_t lo = 0;
  std::uint32_t hi = image.functionCount;
  // Finds the first entry whose end lies above rva, which relies on entries in ascending order.
  // With ranges 0x1000-0x1040 and 0x1050-0x1080, 0x1060 selects the second and is rejected as
  // mid-function, while 0x1044 lies in the gap and is accepted.
  while (lo < hi) {
    const std::uint32_t mid = lo + (hi - lo) / 2;
    if (rva < ReadFunctionRange(image, mid).end) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  if (lo == image.functionCount) return true;
  const FunctionRange range = ReadFunctionRange(image, lo);
  if (rva >= range.begin && rva < range.end) return rva == range.begin;
  return true;
}

}  // namespace tamrisk

#pragma once
// The parsed view of the host executable: sections and the table of function
// ranges. Parsing works on any PE32+ image laid out as loaded (the live module,
// or a copy in memory), and never reads outside the bytes it is given.
#include <cstdint>
#include <string_view>
#include <vector>

namespace tamrisk {

struct SectionInfo {
  char name[9] = {};  // the header's 8-byte name field as stored, terminated here
  std::uint64_t start = 0;  // base + VirtualAddress
  std::uint64_t size = 0;   // VirtualSize
  std::uint32_t characteristics = 0;
};

struct HostImage {
  std::uint64_t base = 0;       // load address (the module handle for the live host)
  std::uint64_t imageSize = 0;  // SizeOfImage
  std::vector<SectionInfo> sections;
  std::uint64_t functionTable = 0;  // exception directory (begin, end, unwind RVAs); 0 when none
  std::uint32_t functionCount = 0;
  // Where the image's bytes can be read: [bytes, bytes + readableSize) holds the
  // image from RVA 0; readableSize never exceeds imageSize.
  const std::uint8_t* bytes = nullptr;
  std::uint64_t readableSize = 0;
};

constexpr std::uint32_t kSectionExecute = 0x20000000;

// Parses a PE32+ image whose bytes are laid out as loaded at loadAddress.
// False, with the image untouched, when the headers are not PE32+.
bool ParseImageBytes(const std::uint8_t* bytes, std::uint64_t byteCount, std::uint64_t loadAddress,
                     HostImage& image);

#if defined(_WIN32)
// The live module at moduleBase (its HMODULE).
bool ParseHostImage(const void* moduleBase, HostImage& image);
#endif

// First section whose 8-byte name field equals name over 8 bytes; null when none.
const SectionInfo* FindSection(const HostImage& image, std::string_view name);

bool IsInExecutableSection(const HostImage& image, std::uint64_t address);

// False inside a known function range except at its first byte; true anywhere
// else in executable code (including gaps and when there is no function table).
bool IsFunctionStart(const HostImage& image, std::uint64_t address);

}  // namespace tamrisk

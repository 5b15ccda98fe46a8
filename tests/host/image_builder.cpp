/*
 * Assembles a PE32+ image in a byte buffer whose index is the RVA. Sections are added first, since
 * each one extends the buffer, and the Put methods then fill in their contents. Directory entries
 * wait in the builder until Build writes the headers into a copy of the buffer. The builder itself
 * stays unchanged, so a test can build, alter a few bytes and build again.
 */
#include "tests/host/image_builder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tamrisk::test_images {
namespace {
constexpr std::uint32_t kPage = 0x1000;
// Works because the page size is a power of two: 0x1800 becomes 0x2000, while 0 and 0x1000 stay as
// they are.
std::uint32_t RoundUp(std::uint32_t value) { return (value + kPage - 1) & ~(kPage - 1); }
}  // namespace

ImageBuilder::ImageBuilder() : bytes_(kPage, 0) {}

std::uint32_t ImageBuilder::AddSection(std::string_view name, std::uint32_t size, std::uint32_t characteristics) {
  const auto rva = static_cast<std::uint32_t>(bytes_.size());
  // An empty section still takes a page, so that the next one gets an RVA of its own; the recorded
  // size stays 0.
  bytes_.resize(rva + RoundUp(size == 0 ? 1 : size), 0);
  sections_.push_back(Section{std::string(name.substr(0, 8)), rva, size, characteristics});
  return rva;
}

void ImageBuilder::SetDirectory(std::uint32_t index, std::uint32_t rva, std::uint32_t size) {
  directories_[index][0] = rva;
  directories_[index][1] = size;
}

// at() checks the last byte of the value and throws when it is out of range; stepping back then
// gives the first byte.
void ImageBuilder::Put16(std::uint64_t rva, std::uint16_t value) { std::memcpy(&bytes_.at(rva + 1) - 1, &value, 2); }
void ImageBuilder::Put32(std::uint64_t rva, std::uint32_t value) { std::memcpy(&bytes_.at(rva + 3) - 3, &value, 4); }
void ImageBuilder::Put64(std::uint64_t rva, std::uint64_t value) { std::memcpy(&bytes_.at(rva + 7) - 7, &value, 8); }
void ImageBuilder::PutText(std::uint64_t rva, std::string_view text) {
  // Writing the terminator first also checks the bounds for the whole text.
  bytes_.at(rva + text.size()) = 0;
  std::memcpy(&bytes_.at(rva), text.data(), text.size());
}

void ImageBuilder::PutBytes(std::uint64_t rva, std::string_view bytes) {
  if (bytes.empty()) return;
  bytes_.at(rva + bytes.size() - 1);
  std::memcpy(&bytes_.at(rva), bytes.data(), bytes.size());
}

std::vector<std::uint8_t> ImageBuilder::Build() const {
  std::vector<std::uint8_t> image = bytes_;
  auto put16 = [&](std::uint64_t at, std::uint16_t v) { std::memcpy(&image[at], &v, 2); };
  auto put32 = [&](std::uint64_t at, std::uint32_t v) { std::memcpy(&image[at], &v, 4); };
  put16(0, 0x5A4D);
  put32(0x3C, kNtOffset);
  put32(kNtOffset, 0x00004550);
  const std::uint32_t file = kNtOffset + 4;
  put16(file, 0x8664);
  put16(file + 2, static_cast<std::uint16_t>(sections_.size()));
  put16(file + 16, 240);  // SizeOfOptionalHeader of PE32+ with 16 directories
  const std::uint32_t optional = kNtOffset + 24;
  put16(optional, 0x20B);
  put32(optional + 32, kPage);  // SectionAlignment
  put32(optional + 56, static_cast<std::uint32_t>(image.size()));
  put32(optional + 60, kPage);  // SizeOfHeaders
  put32(optional + 108, 16);
  for (std::uint32_t i = 0; i < 16; ++i) {
    put32(optional + 112 + 8 * i, directories_[i][0]);
    put32(optional + 116 + 8 * i, directories_[i][1]);
  }
  // The section table starts at 0x188, so up to 92 headers of 40 bytes fit in the first page,
  // ahead of the section contents.
  std::uint32_t header = optional + 240;
  for (const Section& section : sections_) {
    std::memcpy(&image[header], section.name.data(), section.name.size());
    put32(header + 8, section.size);
    put32(header + 12, section.rva);
    put32(header + 16, RoundUp(section.size));
    put32(header + 20, section.rva);
    put32(header + 36, section.characteristics);
    header += 40;
  }
  return image;
}

HostImage ParseTestImage(const std::vector<std::uint8_t>& bytes) {
  HostImage image;
  EXPECT_TRUE(ParseImageBytes(bytes.data(), bytes.size(), kTestLoadAddress, image));
  return image;
}

}  // namespace tamrisk::test_images

/*
 * Checks header parsing, section lookup and the function start test on images built in memory.
 * Tests build a sound image first and then cut it short, overwrite a header field or change a
 * directory, so a failure points at that one change. Most of them share two fixtures: one with a
 * code and a data section, one with a small function table. Expected addresses are RVAs added to
 * the test load address, not positions in the buffer.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "host/host_image.h"
#include "tests/host/image_builder.h"

namespace tamrisk {
namespace {
using test_images::ImageBuilder;
using test_images::kCodeSection;
using test_images::kReadOnlyData;
using test_images::kTestLoadAddress;

// The optional header follows the 4-byte signature and the 20-byte file header.
constexpr std::uint32_t kOptional = ImageBuilder::kNtOffset + 24;

// .text starts at 0x1000 and its 0x1800 bytes take two pages, so .rdata starts at 0x3000 and the
// image ends at 0x4000. The damage cases below depend on that end.
struct TwoSectionImage {
  TwoSectionImage() {
    text = pe.AddSection(".text", 0x1800, kCodeSection);
    rdata = pe.AddSection(".rdata", 0x800, kReadOnlyData);
  }
  ImageBuilder pe;
  std::uint32_t text;
  std::uint32_t rdata;
};

TEST(ParseImageBytes, FillsBaseSizeAndSectionsInHeaderOrder) {
  TwoSectionImage built;
  const std::vector<std::uint8_t> bytes = built.pe.Build();
  HostImage image;
  ASSERT_TRUE(ParseImageBytes(bytes.data(), bytes.size(), kTestLoadAddress, image));
  EXPECT_EQ(image.base, kTestLoadAddress);
  EXPECT_EQ(image.imageSize, bytes.size());
  ASSERT_EQ(image.sections.size(), 2u);
  EXPECT_STREQ(image.sections[0].name, ".text");
  EXPECT_EQ(image.sections[0].start, kTestLoadAddress + built.text);
  // The size is the one given in the header, not the 0x2000 bytes the section takes up in the
  // image.
  EXPECT_EQ(image.sections[0].size, 0x1800u);
  EXPECT_EQ(image.sections[0].characteristics, kCodeSection);
  EXPECT_STREQ(image.sections[1].name, ".rdata");
  EXPECT_EQ(image.sections[1].start, kTestLoadAddress + built.rdata);
  EXPECT_EQ(image.functionTable, 0u);
  EXPECT_EQ(image.functionCount, 0u);
}

TEST(ParseImageBytes, KeepsAnEightCharacterNameWithoutTerminator) {
  ImageBuilder pe;
  // The name fills the whole header field and no zero follows it, so the parser has to add the
  // terminator that the string comparison needs.
  pe.AddSection("ABCDEFGH", 0x10, kReadOnlyData);
  const std::vector<std::uint8_t> bytes = pe.Build();
  const HostImage image = test_images::ParseTestImage(bytes);
  ASSERT_EQ(image.sections.size(), 1u);
  EXPECT_STREQ(image.sections[0].name, "ABCDEFGH");
  EXPECT_NE(FindSection(image, "ABCDEFGH"), nullptr);
  // Compared over 8 bytes, like strncmp: a shorter name is a different name.
  EXPECT_EQ(FindSection(image, "ABCDEFG"), nullptr);
  // ... and only the first 8 characters of a longer name take part.
  EXPECT_NE(FindSection(image, "ABCDEFGHIJ"), nullptr);
}

// The low width bytes of value overwrite the header at offset.
struct HeaderDamage {
  const char* what;
  std::uint32_t offset;
  std::uint32_t value;
  unsigned width;
};

void PrintTo(const HeaderDamage& c, std::ostream* os) { *os << c.what; }

class InvalidHeaders : public ::testing::TestWithParam<HeaderDamage> {};

TEST_P(InvalidHeaders, AreRejectedAndLeaveTheImageUntouched) {
  TwoSectionImage built;
  std::vector<std::uint8_t> bytes = built.pe.Build();
  std::memcpy(&bytes[GetParam().offset], &GetParam().value, GetParam().width);
  HostImage image;
  // The 7 is a marker: a parser that filled in the base before it had checked all the headers
  // would overwrite it.
  image.base = 7;
  EXPECT_FALSE(ParseImageBytes(bytes.data(), bytes.size(), kTestLoadAddress, image)) << GetParam().what;
  EXPECT_EQ(image.base, 7u);
  EXPECT_TRUE(image.sections.empty());
}

// The image is 0x4000 bytes long, so NT headers at 0x3FF8 have room for their signature but not
// for the rest.
INSTANTIATE_TEST_SUITE_P(
    Damage, InvalidHeaders,
    ::testing::Values(HeaderDamage{"DOS signature", 0, 0x5A4E, 2},
                      HeaderDamage{"NT signature", ImageBuilder::kNtOffset, 0x00004551, 4},
                      HeaderDamage{"PE32 magic", kOptional, 0x10B, 2},
                      HeaderDamage{"NT headers beyond the image", 0x3C, 0x7FFFFFF0, 4},
                      HeaderDamage{"NT headers straddling the end", 0x3C, 0x3FF8, 4}));

TEST(ParseImageBytes, RejectsBuffersTooShortForTheHeaders) {
  TwoSectionImage built;
  const std::vector<std::uint8_t> bytes = built.pe.Build();
  // The cuts fall at and around header limits: 0x3F is one byte short of the DOS header, 0x40
  // holds just that header, 0x80 ends where the NT headers begin, and the last one stops inside
  // the optional header.
  for (std::size_t size : {0u, 2u, 0x3Fu, 0x40u, 0x80u, static_cast<unsigned>(kOptional + 100)}) {
    std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + size);
    HostImage image;
    EXPECT_FALSE(ParseImageBytes(cut.data(), cut.size(), kTestLoadAddress, image)) << size;
  }
  HostImage image;
  EXPECT_FALSE(ParseImageBytes(nullptr, 4096, kTestLoadAddress, image));
}

TEST(ParseImageBytes, KeepsOnlySectionHeadersThatFitTheBytes) {
  TwoSectionImage built;
  const std::vector<std::uint8_t> bytes = built.pe.Build();
  const std::size_t firstSectionEnd = kOptional + 240 + 40;
  const HostImage image = [&] {
    HostImage parsed;
    // One byte is missing from the second section header, so only the first is kept. The image
    // size still comes from the header, while the readable size is the number of bytes passed in.
    EXPECT_TRUE(ParseImageBytes(bytes.data(), firstSectionEnd + 39, kTestLoadAddress, parsed));
    return parsed;
  }();
  ASSERT_EQ(image.sections.size(), 1u);
  EXPECT_EQ(image.readableSize, firstSectionEnd + 39);
  EXPECT_EQ(image.imageSize, bytes.size());
}

TEST(ParseImageBytes, AcceptsAnImageWithoutSections) {
  ImageBuilder pe;
  const std::vector<std::uint8_t> bytes = pe.Build();
  const HostImage image = test_images::ParseTestImage(bytes);
  EXPECT_TRUE(image.sections.empty());
  EXPECT_EQ(FindSection(image, ".text"), nullptr);
}

// .text with functions [0x10,0x30) [0x30,0x50) [0x80,0x90) relative to its start.
struct FunctionTableImage {
  // The defaults describe a sound table: three entries of 12 bytes make 36, and all 16 directories
  // are present.
  FunctionTableImage(std::uint32_t directorySize = 36, std::uint32_t directoryCount = 16) {
    text = pe.AddSection(".text", 0x1000, kCodeSection);
    data = pe.AddSection(".pdata", 0x1000, kReadOnlyData);
    const std::uint32_t ranges[3][2] = {{0x10, 0x30}, {0x30, 0x50}, {0x80, 0x90}};
    for (std::uint32_t i = 0; i < 3; ++i) {
      // An entry is three 32-bit values: begin RVA, end RVA and unwind information, which stays
      // zero here.
      pe.Put32(data + 12 * i, text + ranges[i][0]);
      pe.Put32(data + 12 * i + 4, text + ranges[i][1]);
    }
    pe.SetDirectory(3, data, directorySize);
    bytes = pe.Build();
    // Build writes a count of 16, so a different count has to be patched in afterwards and before
    // parsing.
    std::memcpy(&bytes[kOptional + 108], &directoryCount, 4);
    image = test_images::ParseTestImage(bytes);
  }
  std::uint64_t Text(std::uint32_t offset) const { return kTestLoadAddress + text + offset; }
  ImageBuilder pe;
  std::uint32_t text;
  std::uint32_t data;
  std::vector<std::uint8_t> bytes;
  HostImage image;
};

TEST(ParseImageBytes, TakesTheFunctionTableFromTheExceptionDirectory) {
  const FunctionTableImage built;
  EXPECT_EQ(built.image.functionTable, kTestLoadAddress + built.data);
  EXPECT_EQ(built.image.functionCount, 3u);
}

// 11 bytes are one short of a single entry. The exception directory is number 3, so a count of 3
// leaves it out and a count of 4 is the smallest that includes it.
TEST(ParseImageBytes, IgnoresAnAbsentOrShortExceptionDirectory) {
  EXPECT_EQ(FunctionTableImage(11).image.functionCount, 0u);
  EXPECT_EQ(FunctionTableImage(36, 3).image.functionCount, 0u);
  EXPECT_EQ(FunctionTableImage(36, 3).image.functionTable, 0u);
  EXPECT_EQ(FunctionTableImage(36, 4).image.functionCount, 3u);
}

TEST(ParseImageBytes, ClampsAFunctionTableThatRunsPastTheImage) {
  // The table starts one page before the end of the image, so 0x1000 / 12 = 341 whole entries fit
  // and the last 4 bytes are left over.
  const FunctionTableImage built(0x7FFFFFF0);
  EXPECT_EQ(built.image.functionCount, 0x1000u / 12);
}

struct StartCase {
  std::uint32_t textOffset;
  bool expected;
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << "text+0x" << std::hex << c.textOffset; }

class IsFunctionStartTest : public ::testing::TestWithParam<StartCase> {};

// An address counts as a start when it begins a range or lies in none. Leaf functions on x64 may
// have no table entry, so a gap cannot be ruled out; only the inside of a range is refused.
TEST_P(IsFunctionStartTest, UsesTheFunctionTable) {
  const FunctionTableImage built;
  EXPECT_EQ(IsFunctionStart(built.image, built.Text(GetParam().textOffset)), GetParam().expected)
      << std::hex << GetParam().textOffset;
}

INSTANTIATE_TEST_SUITE_P(Addresses, IsFunctionStartTest,
                         ::testing::Values(StartCase{0x10, true},    // first byte of a range
                                           StartCase{0x11, false},   // inside it
                                           StartCase{0x2F, false},   // its last byte
                                           StartCase{0x30, true},    // adjacent range begins
                                           StartCase{0x4F, false},
                                           StartCase{0x00, true},    // before every range
                                           StartCase{0x60, true},    // gap between ranges
                                           StartCase{0x85, false},
                                           StartCase{0x90, true},    // past the last range
                                           StartCase{0xFFF, true}));

TEST(IsFunctionStart, RejectsAddressesOutsideExecutableSections) {
  const FunctionTableImage built;
  EXPECT_FALSE(IsFunctionStart(built.image, kTestLoadAddress + built.data));
  // .text fills exactly one page, so this offset is already the first byte of .pdata: the end of a
  // section is exclusive, and 0xFFF is the last offset inside.
  EXPECT_FALSE(IsFunctionStart(built.image, built.Text(0x1000)));
  EXPECT_FALSE(IsFunctionStart(built.image, 0));
  EXPECT_FALSE(IsInExecutableSection(built.image, built.Text(0) - 1));
  EXPECT_TRUE(IsInExecutableSection(built.image, built.Text(0xFFF)));
}

// With a directory size of 0 there are no ranges to refuse an address, so 0x11 and 0x85, which the
// full table turns down, are accepted.
TEST(IsFunctionStart, AcceptsAnyExecutableAddressWithoutAFunctionTable) {
  const FunctionTableImage built(0);
  EXPECT_TRUE(IsFunctionStart(built.image, built.Text(0x11)));
  EXPECT_TRUE(IsFunctionStart(built.image, built.Text(0x85)));
}

}  // namespace
}  // namespace tamrisk

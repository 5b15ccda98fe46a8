// Random and mutated images through the parser, the import walker and the
// catalogue. Under AddressSanitizer any read outside the given bytes fails the
// run; the checks here hold the results to the image's bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "host/imports.h"
#include "host/rtti_catalogue.h"
#include "tests/host/rtti_builder.h"

namespace tamrisk {
namespace {
using test_images::kTestLoadAddress;

// Builds a valid image that the mutations start from. Three classes give four vtables, because the
// second class has two offsets, 0 and 16. Each structure here gives the parsers something to
// follow, so that a damaged field leads them into real code paths.
std::vector<std::uint8_t> SeedImage() {
  test_images::RttiImageBuilder rtti(0x3000, 0x1000);
  rtti.AddClass(".?AVcScene@hpl@@", {}, 4);
  rtti.AddClass(".?AVcLuxPlayer@@", {".?AVcEntity@hpl@@", ".?AViUpdateable@hpl@@"}, 6, {0, 16});
  rtti.AddClass(".?AV?$vector@H@std@@", {".?AV_Vector_val@std@@"}, 2);
  const std::uint32_t pdata = rtti.Allocate(24, 4);
  // Entries are 12 bytes: start RVA, end RVA, unwind RVA. The two cover text +0x10 to +0x40 and
  // +0x40 to +0x80, so they are sorted and adjacent.
  rtti.pe().Put32(pdata, rtti.textRva() + 0x10);
  rtti.pe().Put32(pdata + 4, rtti.textRva() + 0x40);
  rtti.pe().Put32(pdata + 12, rtti.textRva() + 0x40);
  rtti.pe().Put32(pdata + 16, rtti.textRva() + 0x80);
  rtti.pe().SetDirectory(3, pdata, 24);
  // One import descriptor with a by-name and an ordinal entry.
  const std::uint32_t descriptors = rtti.Allocate(40, 4);
  const std::uint32_t lookup = rtti.Allocate(24, 8);
  const std::uint32_t address = rtti.Allocate(24, 8);
  const std::uint32_t module = rtti.Allocate(16, 2);
  const std::uint32_t hint = rtti.Allocate(32, 2);
  rtti.pe().PutText(module, "SDL2.dll");
  // A by-name entry points at a 2-byte hint, and the name follows it.
  rtti.pe().PutText(hint + 2, "SDL_GL_SwapWindow");
  rtti.pe().Put64(lookup, hint);
  // Bit 63 marks an import by ordinal, here ordinal 5, which has no name to read.
  rtti.pe().Put64(lookup + 8, (1ull << 63) | 5);
  rtti.pe().Put64(address, hint);
  rtti.pe().Put32(descriptors, lookup);
  rtti.pe().Put32(descriptors + 12, module);
  rtti.pe().Put32(descriptors + 16, address);
  rtti.pe().SetDirectory(1, descriptors, 40);
  return rtti.Build();
}

// Parses the bytes and holds every result to the readable size. A refused image is a valid outcome
// and ends the check. A failed ASSERT only leaves this function, which is why the callers test
// HasFatalFailure afterwards.
void CheckWithinImage(const std::vector<std::uint8_t>& bytes, std::uint64_t loadAddress) {
  HostImage image;
  if (!ParseImageBytes(bytes.data(), bytes.size(), loadAddress, image)) return;
  ASSERT_LE(image.readableSize, bytes.size());
  if (image.functionCount > 0) {
    // The table's RVA plus 12 bytes per entry must end inside the readable part; 12ull keeps the
    // product in 64 bits.
    ASSERT_LE(image.functionTable - loadAddress + 12ull * image.functionCount, image.readableSize);
  }
  const SectionInfo* rdata = FindSection(image, ".rdata");
  const VtableCatalogue catalogue = BuildVtableCatalogue(image);
  std::uint64_t previous = 0;
  for (const VtableRecord& record : catalogue) {
    ASSERT_NE(rdata, nullptr);
    ASSERT_GE(record.slotCount, 1u);
    ASSERT_LE(record.slotCount, 1024u);
    // Strictly ascending RVAs also rule out duplicates, and starting from 0 rules out a vtable at
    // the image base.
    ASSERT_GT(record.vtable - loadAddress, previous);
    // Compared as RVAs: addresses may wrap around with a high load address.
    ASSERT_GE(record.vtable - loadAddress, rdata->start - loadAddress + 8);
    ASSERT_LE(record.vtable - loadAddress + 8ull * record.slotCount, image.readableSize);
    previous = record.vtable - loadAddress;
  }
  for (const ImportSlot& import : ListImports(image)) {
    ASSERT_LE(import.slot - loadAddress + 8, image.readableSize);
  }
  // Seeded with the size, so a failing input probes the same addresses again. The range runs 0x100
  // past the image, and the answers are ignored: only the reads made on the way matter.
  std::mt19937_64 probe(bytes.size());
  for (int i = 0; i < 64; ++i) {
    IsFunctionStart(image, loadAddress + probe() % (image.imageSize + 0x100));
  }
}

TEST(ImageFuzz, SeedImageIsFullyCatalogued) {
  const std::vector<std::uint8_t> bytes = SeedImage();
  const HostImage image = test_images::ParseTestImage(bytes);
  // The two import entries yield one listed slot, the by-name one.
  EXPECT_EQ(BuildVtableCatalogue(image).size(), 4u);
  EXPECT_EQ(ListImports(image).size(), 1u);
  EXPECT_EQ(image.functionCount, 2u);
}

TEST(ImageFuzz, MutatedImagesStayWithinTheirBytes) {
  const std::vector<std::uint8_t> seed = SeedImage();
  std::mt19937_64 random(0x7A3215C0FFEEull);
  for (int iteration = 0; iteration < 1500; ++iteration) {
    std::vector<std::uint8_t> bytes = seed;
    const int mutations = 1 + static_cast<int>(random() % 24);
    for (int m = 0; m < mutations; ++m) {
      // Headers are hit as often as the data; values favour plausible RVAs.
      const std::size_t at = (random() % 2 == 0) ? random() % 0x200 : random() % (bytes.size() - 8);
      const std::uint64_t kind = random() % 4;
      if (kind == 0) {
        bytes[at] = static_cast<std::uint8_t>(random());
      } else if (kind == 1) {
        const auto rva = static_cast<std::uint32_t>(random() % (bytes.size() + 64));
        // Rounded down to the field's alignment, so offset 0x1A7 writes at 0x1A4 and replaces one
        // whole field. The value may lie up to 63 bytes past the end.
        std::memcpy(&bytes[at & ~3ull], &rva, 4);
      } else if (kind == 2) {
        const std::uint64_t address = kTestLoadAddress + random() % (bytes.size() + 64);
        std::memcpy(&bytes[at & ~7ull], &address, 8);
      } else {
        // Values from 0xFFFFFFF0 up make a 32-bit sum of offset and size wrap around.
        const auto big = static_cast<std::uint32_t>(0xFFFFFFF0u + random() % 16);
        std::memcpy(&bytes[at & ~3ull], &big, 4);
      }
    }
    if (random() % 4 == 0) bytes.resize(random() % bytes.size());
    // After a truncation the vector may still own the seed's full buffer; giving the rest back
    // lets the sanitizer notice reads just past the new end.
    bytes.shrink_to_fit();
    CheckWithinImage(bytes, kTestLoadAddress);
    if (HasFatalFailure()) FAIL() << "iteration " << iteration;
  }
}

TEST(ImageFuzz, RandomBytesWithAPlausibleHeaderStayWithinTheirBytes) {
  std::mt19937_64 random(20260101);
  for (int iteration = 0; iteration < 1500; ++iteration) {
    std::vector<std::uint8_t> bytes(random() % 0x3000);
    // About two thirds of the bytes are zero, so that many fields stay small or empty.
    for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random() % 3 == 0 ? random() : 0);
    if (bytes.size() >= 0x40) {
      bytes[0] = 'M';
      bytes[1] = 'Z';
      const std::uint32_t nt = static_cast<std::uint32_t>(random() % 0x200);
      std::memcpy(&bytes[0x3C], &nt, 4);
      // The last write is the 2-byte magic at nt + 24, after the 4-byte signature and the 20-byte
      // file header, hence 26 bytes.
      if (nt + 26 <= bytes.size()) {
        const std::uint32_t signature = 0x4550;
        const std::uint16_t magic = 0x20B;
        std::memcpy(&bytes[nt], &signature, 4);
        std::memcpy(&bytes[nt + 24], &magic, 2);
      }
    }
    // Load addresses at both ends of the address space exercise wrap-around.
    const std::uint64_t loads[] = {kTestLoadAddress, 0, 0xFFFFFFFFFFFF0000ull};
    CheckWithinImage(bytes, loads[iteration % 3]);
    if (HasFatalFailure()) FAIL() << "iteration " << iteration;
  }
}

}  // namespace
}  // namespace tamrisk

/*
 * Checks the listing of imports on built images and the lookup by name on a list written by hand.
 * For the listing, ImportImage writes the descriptors and tables, Listed parses the built bytes
 * and lists them, and the test compares each slot with the load address plus the RVA that
 * AddModule returned. Damaged inputs come from changing the builder before Build or the bytes
 * after it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "host/imports.h"
#include "tests/host/image_builder.h"
#include "tests/host/import_image.h"

namespace tamrisk {
namespace {
using test_images::ImageBuilder;
using test_images::ImportImage;
using test_images::kTestLoadAddress;
using ::testing::IsEmpty;

struct Listed {
  // The bytes move into the member before parsing, so the image is made from the buffer that stays
  // beside it and not from the parameter.
  explicit Listed(std::vector<std::uint8_t> built) : bytes(std::move(built)) {
    image = test_images::ParseTestImage(bytes);
    imports = ListImports(image);
  }
  std::vector<std::uint8_t> bytes;
  HostImage image;
  std::vector<ImportSlot> imports;
};

TEST(ListImports, ListsByNameImportsWithTheirAddressTableSlots) {
  ImportImage built;
  const std::uint32_t sdl = built.AddModule("SDL2.dll", {{"SDL_GL_SwapWindow"}, {"", 12}, {"SDL_GetWindowFlags"}});
  // Without a lookup table the descriptor's first field is 0, and the names have to be read
  // through the address table.
  const std::uint32_t gl = built.AddModule("OPENGL32.dll", {{"glFinish"}}, /*separateLookup=*/false);
  const Listed result(built.pe().Build());
  ASSERT_EQ(result.imports.size(), 3u);
  EXPECT_EQ(result.imports[0].module, "SDL2.dll");
  EXPECT_EQ(result.imports[0].function, "SDL_GL_SwapWindow");
  EXPECT_EQ(result.imports[0].slot, kTestLoadAddress + sdl);
  EXPECT_EQ(result.imports[1].function, "SDL_GetWindowFlags");
  EXPECT_EQ(result.imports[1].slot, kTestLoadAddress + sdl + 16);  // the ordinal keeps its slot
  EXPECT_EQ(result.imports[2].module, "OPENGL32.dll");
  EXPECT_EQ(result.imports[2].function, "glFinish");
  EXPECT_EQ(result.imports[2].slot, kTestLoadAddress + gl);
}

TEST(ListImports, IsEmptyWithoutAnImportDirectory) {
  ImportImage built;
  // No module was added, so the import directory entry is still all zero.
  EXPECT_THAT(Listed(built.pe().Build()).imports, IsEmpty());

  built.AddModule("SDL2.dll", {{"SDL_Init"}});
  std::vector<std::uint8_t> bytes = built.pe().Build();
  const std::uint32_t one = 1;
  // With a count of 1 only directory 0 exists; the import entry, number 1, still has its bytes in
  // the header but must be ignored.
  std::memcpy(&bytes[ImageBuilder::kNtOffset + 24 + 108], &one, 4);  // NumberOfRvaAndSizes = 1
  EXPECT_THAT(Listed(bytes).imports, IsEmpty());
}

TEST(ListImports, SkipsEntriesWhoseNamesLeaveTheImage) {
  ImportImage built;
  const std::uint32_t table = built.AddModule("SDL2.dll", {{"SDL_A"}, {"SDL_B"}, {"SDL_C"}});
  const std::vector<std::uint8_t> probe = built.pe().Build();
  // Three entries and the zero terminator take 4 * 8 = 32 bytes, already aligned to 8, so no
  // padding lies between the two tables.
  const std::uint32_t lookup = table - 32;  // the lookup table precedes the address table
  built.pe().Put64(lookup, 0x7FFFFFF0);     // name RVA out of range
  // The two-byte hint takes up the last two bytes of the image, which leaves no room for a name.
  // The address table still holds the good RVAs, so finding only SDL_C also shows that names come
  // from the lookup table.
  built.pe().Put64(lookup + 8, probe.size() - 2);  // name starts at the end
  const Listed result(built.pe().Build());
  ASSERT_EQ(result.imports.size(), 1u);
  EXPECT_EQ(result.imports[0].function, "SDL_C");
}

TEST(ListImports, StopsAtADescriptorThatLeavesTheImage) {
  ImportImage built;
  built.AddModule("SDL2.dll", {{"SDL_A"}});
  // The section ends the image, so a 20-byte descriptor starting 8 bytes before its end cannot be
  // read whole.
  built.pe().SetDirectory(1, built.idata() + 0x2000 - 8, 40);
  EXPECT_THAT(Listed(built.pe().Build()).imports, IsEmpty());
}

struct FindCase {
  const char* module;
  const char* function;
  int expectedIndex;  // -1: not found
};

void PrintTo(const FindCase& c, std::ostream* os) { *os << c.module << "!" << c.function; }

class FindImportTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindImportTest, MatchesModuleIgnoringCaseAndFunctionExactly) {
  // The list holds one module in two spellings and one function name that extends another, so a
  // wrong match shows up as a different index.
  const std::vector<ImportSlot> imports = {
      {"SDL2.dll", "SDL_GL_SwapWindow", 0x100}, {"OPENGL32.dll", "glFinish", 0x108},
      {"opengl32.dll", "glFinish", 0x110}, {"SDL2.dll", "SDL_GL_SwapWindowX", 0x118}};
  const ImportSlot* found = FindImport(imports, GetParam().module, GetParam().function);
  if (GetParam().expectedIndex < 0) {
    EXPECT_EQ(found, nullptr);
  } else {
    EXPECT_EQ(found, &imports[GetParam().expectedIndex]);
  }
}

// The glFinish case fits entries 1 and 2, and the first one wins. A module name without its
// extension does not match.
INSTANTIATE_TEST_SUITE_P(Names, FindImportTest,
                         ::testing::Values(FindCase{"SDL2.dll", "SDL_GL_SwapWindow", 0},
                                           FindCase{"sdl2.DLL", "SDL_GL_SwapWindow", 0},
                                           FindCase{"SDL2.dll", "sdl_gl_swapwindow", -1},
                                           FindCase{"SDL2.dll", "SDL_GL_SwapWindo", -1},
                                           FindCase{"SDL2.dll", "SDL_GL_SwapWindowX", 3},
                                           FindCase{"SDL2", "SDL_GL_SwapWindow", -1},
                                           FindCase{"opengl32.DLL", "glFinish", 1},
                                           FindCase{"", "", -1}));

}  // namespace
}  // namespace tamrisk

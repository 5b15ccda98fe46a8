// The stand-in's executable file has the supported build's layout: sections,
// the code at each site, the targets of their rip-relative operands, the
// engine globals and the imports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>

#include "hookengine/x64_decoder.h"
#include "tests/standin/game_paths.h"
#include "tests/standin/pe_file.h"

namespace standin_test {
namespace {

// Loads the executable once for the whole suite and shares it among the tests. SetUp runs before
// each test, and its failed ASSERT keeps the test body from running, so Pe() may dereference the
// optional without a check of its own.
class GameImage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { image_ = new std::optional<PeFile>(PeFile::Load(GameExe())); }
  static void TearDownTestSuite() { delete image_; }
  void SetUp() override { ASSERT_TRUE(image_->has_value()) << "cannot read the game's executable"; }
  const PeFile& Pe() const { return **image_; }

  static std::optional<PeFile>* image_;
};
std::optional<PeFile>* GameImage::image_ = nullptr;

TEST_F(GameImage, IsAnX64ImageWithTheGamesBase) {
  EXPECT_EQ(Pe().machine, 0x8664);
  EXPECT_EQ(Pe().imageBase, 0x140000000ull);
  EXPECT_NE(Pe().Find(".reloc"), nullptr);
}

TEST_F(GameImage, SectionsLieWhereTheGameHasThem) {
  // Start and end are offsets from the image base, with the end exclusive. The flag is one
  // characteristics bit the section must have, and other bits may be set as well.
  struct Expected {
    const char* name;
    std::uint32_t start;
    std::uint32_t end;  // 0: open-ended
    std::uint32_t requiredFlag;
  };
  const Expected table[] = {
      {".text", 0x1000, 0x800000, 0x20000000},   // executable
      {".rdata", 0x800000, 0x950000, 0x40000000}, // readable
      {".data", 0x950000, 0, 0x80000000},          // writable
  };
  for (const Expected& e : table) {
    SCOPED_TRACE(e.name);
    const PeSection* s = Pe().Find(e.name);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->rva, e.start);
    // The end of .data is left open, so only its start is checked.
    if (e.end) {
      EXPECT_EQ(s->rva + s->virtualSize, e.end);
    }
    EXPECT_NE(s->characteristics & e.requiredFlag, 0u);
  }
}

// "48 8B ?? 00" -> bytes, with -1 for a wildcard.
std::vector<int> ParsePattern(const std::string& text) {
  // Elements are int rather than bytes so that -1 can stand for a wildcard without clashing with
  // 0xFF.
  std::vector<int> out;
  std::istringstream in(text);
  std::string token;
  while (in >> token) out.push_back(token == "??" ? -1 : std::stoi(token, nullptr, 16));
  return out;
}

// Compares the code byte by byte. The wildcards cover rip-relative displacements, whose values
// depend on where their targets lie. Where a number of them lead is checked in the next test.
TEST_F(GameImage, SitesStartWithTheSupportedBuildsCode) {
  struct Site {
    const char* name;
    std::uint32_t rva;
    const char* code;
  };
  const Site table[] = {
      {"BeginZone", 0x309A40, "48 8B C4 44 89 40 18 55 53 56 48 8D 68 A1 48 81 EC E0 00 00 00 48 83 3D ?? ?? ?? ?? 00"},
      {"EndZone", 0x309960, "48 83 EC 48 48 83 3D ?? ?? ?? ?? 00 0F 84"},
      {"WantUpdate", 0x555600, "48 89 5C 24 08 48 89 6C 24 10 48 89 74 24 18 57 48 83 EC 20 8B F2 48 8B D9 E8"},
      {"cEngine::Run pass start", 0x39CCEF, "89 1D ?? ?? ?? ?? 41 8B D6 48 8B 4F 48 4C 8B F8 E8 ?? ?? ?? ??"},
      {"cScene::RenderAll", 0x424B20,
       "48 8B C4 53 48 83 EC 60 FF 05 ?? ?? ?? ?? 48 89 68 08 33 ED 48 89 78 18 48 8B F9 0F 29 70 E8 0F 28 F1 0F 29 78 D8 "
       "0F 28 FB"},
      {"updater dispatch", 0x39E900, "48 8B C4 48 89 58 18 48 89 48 08 55 56 57 41 54 41 55 41 56"},
      {"cEngine::SetUpdatesPerSec", 0x39DAC0, "48 8B 49 48 E9"},
  };
  for (const Site& site : table) {
    SCOPED_TRACE(site.name);
    const std::vector<int> expected = ParsePattern(site.code);
    const std::vector<std::uint8_t> actual = Pe().Read(site.rva, static_cast<std::uint32_t>(expected.size()));
    // Has to stop the test on a short read, since the loop below indexes both vectors by the
    // expected size.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      if (expected[i] < 0) continue;
      EXPECT_EQ(actual[i], expected[i]) << "byte " << i;
    }
  }
}

// How strictly a target is known: an exact address, or just the section it must fall in. The last
// two leave the operand's target field at 0, unread.
enum class TargetKind { kExactly, kInData, kInCode };

TEST_F(GameImage, RipRelativeOperandsReachTheirTargets) {
  struct Operand {
    const char* name;
    std::uint32_t displacementRva;
    std::uint32_t instructionEndRva;
    TargetKind kind;
    std::uint32_t target;
  };
  // An operand is relative to the end of its instruction, which need not be the end of the
  // displacement. BeginZone's test carries a one-byte immediate after the four displacement bytes,
  // so 0x309A58 is followed by 0x309A5D and not 0x309A5C.
  const Operand table[] = {
      {"BeginZone's profiler object test", 0x309A58, 0x309A5D, TargetKind::kExactly, 0x95B5F8},
      {"EndZone's profiler object test", 0x309967, 0x30996C, TargetKind::kExactly, 0x95B5F8},
      {"the pass's first WantUpdate call", 0x39CD00, 0x39CD04, TargetKind::kExactly, 0x555600},
      {"the pass counter store", 0x39CCF1, 0x39CCF5, TargetKind::kInData, 0},
      {"WantUpdate's clock call", 0x55561A, 0x55561E, TargetKind::kInCode, 0},
      {"RenderAll's counter increment", 0x424B2A, 0x424B2E, TargetKind::kInData, 0},
      {"LoadGameFromFile's game object read", 0x292516, 0x29251A, TargetKind::kExactly, 0x95B4B8},
      {"SetUpdatesPerSec's jump to the timer's setter", 0x39DAC5, 0x39DAC9, TargetKind::kExactly, 0x555530},
  };
  const PeSection* data = Pe().Find(".data");
  const PeSection* text = Pe().Find(".text");
  ASSERT_TRUE(data && text);
  for (const Operand& op : table) {
    SCOPED_TRACE(op.name);
    const auto displacement = Pe().ReadU32(op.displacementRva);
    ASSERT_TRUE(displacement.has_value());
    // Unsigned addition wraps, so a negative displacement read as a large number still gives the
    // right target. For the WantUpdate call, 0x39CD04 + 0x1B88FC = 0x555600.
    const std::uint32_t target = op.instructionEndRva + *displacement;
    switch (op.kind) {
      case TargetKind::kExactly: EXPECT_EQ(target, op.target); break;
      // Compares section pointers, so the target must lie in the very section that Find returned.
      case TargetKind::kInData: EXPECT_EQ(Pe().SectionAt(target), data); break;
      case TargetKind::kInCode: EXPECT_EQ(Pe().SectionAt(target), text); break;
    }
  }
  // Pins the stored displacement itself, besides the target computed from it in the table.
  EXPECT_EQ(Pe().ReadU32(0x39CD00), 0x1B88FCu);
}

// The sites known by the length of their prologue: whole instructions end
// exactly there, none branches, and only the named one reads rip-relative
// memory, so a hook can move them.
TEST_F(GameImage, ProloguesOfTheSessionSitesAreWholeMovableInstructions) {
  using tamrisk::hookengine::BranchKind;
  using tamrisk::hookengine::DecodeInstruction;
  struct Site {
    const char* name;
    std::uint32_t rva;
    std::uint32_t length;
    int ripInstructionEnd;  // offset where the rip-relative instruction ends; -1: none
  };
  const Site table[] = {
      {"wide-string assign", 0x077240, 31, -1},
      {"SaveGameToFile", 0x29BEE0, 34, -1},
      {"LoadGameFromFile", 0x292500, 33, 26},
  };
  for (const Site& site : table) {
    SCOPED_TRACE(site.name);
    // Reads 16 bytes more than the prologue. An x64 instruction has at most 15 bytes, so one that
    // starts inside the prologue can be decoded in full even if it runs past the end.
    const std::vector<std::uint8_t> code = Pe().Read(site.rva, site.length + 16);
    ASSERT_EQ(code.size(), site.length + 16u);
    std::uint32_t offset = 0;
    int ripEnds = -1;
    // Steps from instruction to instruction by decoded length. A failed decode must stop the test,
    // because without a length the next start is unknown.
    while (offset < site.length) {
      const auto instruction = DecodeInstruction(code.data() + offset, code.size() - offset);
      ASSERT_TRUE(instruction.ok()) << "at offset " << offset;
      EXPECT_EQ(instruction.branch, BranchKind::kNone) << "at offset " << offset;
      EXPECT_FALSE(instruction.ends_flow) << "at offset " << offset;
      offset += instruction.length;
      if (instruction.rip_relative) {
        EXPECT_EQ(ripEnds, -1) << "a second rip-relative operand";
        // Recorded after the offset has moved on, so it is the instruction's end. For
        // LoadGameFromFile that is 26, or 0x29251A, the same instruction end the operand table
        // above uses.
        ripEnds = static_cast<int>(offset);
      }
    }
    // The loop stops at the first offset at or past the length. Equality therefore means that an
    // instruction ends exactly there: with 31 bytes, a last instruction running to 33 would fail.
    EXPECT_EQ(offset, site.length) << "an instruction crosses the prologue's end";
    EXPECT_EQ(ripEnds, site.ripInstructionEnd);
  }
}

TEST_F(GameImage, EngineGlobalsLieInData) {
  const std::uint32_t globals[] = {0x96F888, 0x95B4B8, 0x96F890, 0x95B5F8};
  const PeSection* data = Pe().Find(".data");
  ASSERT_NE(data, nullptr);
  for (std::uint32_t rva : globals) {
    SCOPED_TRACE(rva);
    EXPECT_EQ(Pe().SectionAt(rva), data);
    // The last byte of an 8-byte value. With the check above it shows that the whole global lies
    // within .data.
    EXPECT_EQ(Pe().SectionAt(rva + 7), data);
    EXPECT_EQ(Pe().ReadU64(rva), 0u) << "set only once the game runs";
  }
  // Only its place is checked here. Unlike the globals in the table, its contents are not required
  // to be zero.
  EXPECT_EQ(Pe().SectionAt(0x95B5F0), data);
}

// Sorts the imports by module. SDL2.dll and glew32.dll must be spelled exactly so, while the
// system libraries are compared in lower case, as import tables vary in how they write them. Any
// other module fails the test.
TEST_F(GameImage, ImportsOnlySystemLibrariesSdlAndGlewByName) {
  const std::set<std::string> system = {"kernel32.dll", "msvcrt.dll", "user32.dll", "ntdll.dll", "advapi32.dll", "opengl32.dll"};
  std::set<std::string> sdlFunctions;
  std::set<std::string> glewNames;
  for (const PeImport& import : Pe().Imports()) {
    std::string module = import.module;
    std::transform(module.begin(), module.end(), module.begin(), [](unsigned char c) { return std::tolower(c); });
    if (import.module == "SDL2.dll") sdlFunctions.insert(import.function);
    else if (import.module == "glew32.dll") glewNames.insert(import.function);
    else EXPECT_TRUE(system.count(module)) << import.module;
  }
  // These must come from SDL2.dll itself. The names in the second list may come from either of the
  // two libraries.
  for (const char* function : {"SDL_GL_SwapWindow", "SDL_GL_DeleteContext", "SDL_GL_CreateContext", "SDL_GL_MakeCurrent",
                               "SDL_GetWindowFlags", "SDL_GetMouseFocus", "SDL_GetKeyboardFocus"}) {
    EXPECT_TRUE(sdlFunctions.count(function)) << function;
  }
  // GLEW's function-pointer variables (imported as data) and glewInit.
  for (const char* name : {"__glewGenBuffers", "__glewBindBuffer", "__glewUseProgram", "__glewActiveTexture",
                           "__wglewSwapIntervalEXT", "glewInit", "SDL_GL_GetCurrentContext"}) {
    EXPECT_TRUE(glewNames.count(name) || sdlFunctions.count(name)) << name;
  }
}

}  // namespace
}  // namespace standin_test

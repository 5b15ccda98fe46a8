// The code a split-frame plugin reads and hooks: the renderer's Setup, the
// camera's frustum getter, UpdateContainer, the effect handle lookup and the
// GUI queue at their addresses; the debug render callback's and the GUI's
// slots; the container manager's update and moved-object slots; the deleting
// destructors of the renderables and GPU resources. Patterns are the
// supported build's; ?? marks operands the linker fills in.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "tests/standin/game_paths.h"
#include "tests/standin/rtti_catalogue.h"

namespace standin_test {
namespace {

// RVA of a global holding an object pointer. Both callback stubs and the draw routine behind the
// first one load from it, so their rip-relative operands must all resolve to this address.
constexpr std::uint32_t kGameObject = 0x95B4B8;

std::vector<int> Pattern(const std::string& text) {
  std::vector<int> out;
  std::istringstream in(text);
  std::string token;
  while (in >> token) out.push_back(token == "??" ? -1 : std::stoi(token, nullptr, 16));
  return out;
}

class RenderWorldImage : public ::testing::Test {
 protected:
  // The executable is parsed and scanned once for the whole suite. If it cannot be loaded both
  // pointers stay null, and the assertion in SetUp then stops each test before its body can use
  // them.
  static void SetUpTestSuite() {
    if (auto pe = PeFile::Load(GameExe())) {
      pe_ = new PeFile(std::move(*pe));
      vtables_ = new std::vector<FoundVtable>(FindVtables(*pe_));
    }
  }
  static void TearDownTestSuite() {
    delete pe_;
    delete vtables_;
  }
  void SetUp() override { ASSERT_NE(pe_, nullptr) << "cannot read the game's executable"; }

  // Needs the exact decorated name and the sub-object offset, because a class with several bases
  // has one vtable for each offset. The result points into vtables_, so it is valid until the
  // suite is torn down, and it is null when nothing matches.
  static const FoundVtable* Vtable(const std::string& name, std::int32_t offset) {
    for (const FoundVtable& v : *vtables_)
      if (v.typeName == name && v.offset == offset) return &v;
    return nullptr;
  }
  // The RVA slot `slot` of the vtable points at (0 when unreadable).
  static std::uint32_t SlotTarget(const FoundVtable& v, std::uint32_t slot) {
    // A slot is an absolute 64-bit address, 8 bytes wide, so slot 20 lies 160 bytes past slot 0.
    // Taking off the image base gives the RVA the other helpers expect. The slot number is not
    // checked against slotCount here; callers assert that first.
    const auto value = pe_->ReadU64(v.rva + 8 * slot);
    return value ? static_cast<std::uint32_t>(*value - pe_->imageBase) : 0;
  }
  // Compares the image's bytes at rva with a pattern. The length assertion keeps the loop within
  // what was read, but it returns from this helper only, so the calling test carries on after a
  // short read.
  static void ExpectCode(std::uint32_t rva, const std::string& text) {
    const std::vector<int> expected = Pattern(text);
    const std::vector<std::uint8_t> actual = pe_->Read(rva, static_cast<std::uint32_t>(expected.size()));
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      // A wildcard is skipped; every other mismatch is reported with its offset, so one run shows
      // all the bytes that differ.
      if (expected[i] >= 0) EXPECT_EQ(actual[i], expected[i]) << "byte " << i;
    }
  }
  // Where the rel32 or rip-relative operand at rva (ending at end) leads.
  static std::uint32_t OperandTarget(std::uint32_t rva, std::uint32_t end) {
    // The displacement counts from the end of the instruction. Unsigned arithmetic wraps, which
    // makes negative displacements work: end 0x1000 with 0xFFFFFFF0 gives 0xFF0. An unreadable
    // operand counts as 0 and yields end itself.
    return end + pe_->ReadU32(rva).value_or(0);
  }

  static PeFile* pe_;
  static std::vector<FoundVtable>* vtables_;
};
PeFile* RenderWorldImage::pe_ = nullptr;
std::vector<FoundVtable>* RenderWorldImage::vtables_ = nullptr;

TEST_F(RenderWorldImage, FixedSitesStartWithTheSupportedBuildsCode) {
  struct Site {
    const char* name;
    std::uint32_t rva;
    const char* code;
  };
  const Site table[] = {
      {"renderer Setup", 0x4154B0, "40 57 48 83 EC 20 48 8B F9 48 8D 15 ?? ?? ?? ?? 48 8D 0D ?? ?? ?? ?? 41 B8 38 06 00 00"},
      {"camera frustum getter", 0x3C5480,
       "48 8B C4 48 89 58 10 48 89 70 18 48 89 78 20 55 41 56 41 57 48 8D A8 58 FF FF FF 48 81 EC 90 01 00 00"},
      {"UpdateContainer", 0x3CD690, "48 89 5C 24 08 57 48 83 EC 20 48 8B 01 48 8B D9"},
      {"effect handle lookup", 0x36E1A0,
       "40 53 48 83 EC 30 F2 0F 10 02 48 B8 A3 8B 2E BA E8 A2 8B 2E 4C 8B 81 98 01 00 00 44 8B 5A 08"},
      {"GUI queue push", 0x33FA30, "4C 8B C2 48 8B 51 08 48 3B 51 10 0F 84"},
      {"GUI queue clear", 0x338950, "40 53 48 83 EC 20 48 8B 81 B0 00 00 00 48 8B D9 48 3B 81 B8 00 00 00"},
  };
  // The trace names the failing row, since ExpectCode itself reports only byte offsets.
  for (const Site& site : table) {
    SCOPED_TRACE(site.name);
    ExpectCode(site.rva, site.code);
  }
  // Setup's two lea operands: the default settings (read-only) and the frame's.
  EXPECT_EQ(pe_->SectionAt(OperandTarget(0x4154BC, 0x4154C0)), pe_->Find(".rdata"));
  // The second lea starts at 0x4154C0. Its three leading bytes put the operand at 0x4154C3, and
  // the instruction ends at 0x4154C7.
  EXPECT_EQ(pe_->SectionAt(OperandTarget(0x4154C3, 0x4154C7)), pe_->Find(".data"));
}

TEST_F(RenderWorldImage, ContainerManagerSlotsHoldTheUpdateAndMovedObjectMethods) {
  struct Expected {
    const char* type;
    std::int32_t offset;
    // The highest slot index that matters, so the comparison is strict: 20 requires at least 21
    // slots.
    std::uint32_t moreSlotsThan;
  };
  const Expected table[] = {
      {".?AVcRenderableContainer_Manager@hpl@@", 0, 20},
      {".?AVcRenderableContainer_Manager@hpl@@", 8, 2},
      {".?AVcRenderableContainer_Manager@hpl@@", 16, 1},
      {".?AVcRenderableContainer_HashTree@hpl@@", 0, 19},
      {".?AVcRenderableContainer_HashTree@hpl@@", 8, 2},
  };
  for (const Expected& e : table) {
    SCOPED_TRACE(testing::Message() << e.type << " +" << e.offset);
    const FoundVtable* v = Vtable(e.type, e.offset);
    ASSERT_NE(v, nullptr);
    EXPECT_GT(v->slotCount, e.moreSlotsThan);
  }
  // Dereferencing without a check relies on the loop above, whose assertion has already ended the
  // test if one of these vtables is absent.
  EXPECT_EQ(SlotTarget(*Vtable(".?AVcRenderableContainer_Manager@hpl@@", 0), 20), 0x3D1170u);
  EXPECT_EQ(SlotTarget(*Vtable(".?AVcRenderableContainer_Manager@hpl@@", 16), 1), 0x3D0860u);
}

TEST_F(RenderWorldImage, DebugRenderCallbackSlotsHaveTheSupportedBuildsCode) {
  const FoundVtable* callback = Vtable(".?AVcLuxDebugRenderCallback@@", 0);
  ASSERT_NE(callback, nullptr);
  // Slots 1, 2 and 5 are read below, so the vtable must have at least six.
  ASSERT_GT(callback->slotCount, 5u);
  const std::uint32_t postSolid = SlotTarget(*callback, 1);
  ExpectCode(postSolid,
             "48 89 5C 24 08 57 48 83 EC 20 48 8B 4A 10 48 8B FA 48 83 C1 10 33 D2 E8 ?? ?? ?? ?? 48 8B 4F 10 BA 04 00 "
             "00 00 48 83 C1 10 E8 ?? ?? ?? ?? 48 8B 4F 10 41 B9 0F 00 00 00 48 83 C1 10 45 33 C0 33 D2 E8 ?? ?? ?? ?? "
             "48 8B 4F 10 33 D2 48 83 C1 10 E8 ?? ?? ?? ?? 48 8B 4F 10 B2 01 48 83 C1 10 E8 ?? ?? ?? ?? 48 8B 4F 10 33 "
             "D2 48 83 C1 10 E8 ?? ?? ?? ??");
  // Six calls to six different functions in the code section.
  std::map<std::uint32_t, int> targets;
  // Each offset is that of a rel32 operand, one past its E8 opcode. The first E8 is byte 23 of the
  // pattern, so its operand starts at 24 and the call ends at 28.
  for (const std::uint32_t at : {24u, 42u, 66u, 81u, 96u, 111u}) {
    const std::uint32_t target = OperandTarget(postSolid + at, postSolid + at + 4);
    EXPECT_EQ(pe_->SectionAt(target), pe_->Find(".text")) << "call at " << at;
    targets[target] += 1;
  }
  // The map's size counts distinct targets; two calls to the same function would leave only five
  // entries.
  EXPECT_EQ(targets.size(), 6u);

  // Loads a pointer from a global, replaces it with a member of that object and jumps on without
  // returning here. The three operands start at bytes 3, 10 and 15, and the stub is 19 bytes long.
  const char* stub = "48 8B 0D ?? ?? ?? ?? 48 8B 89 ?? ?? ?? ?? E9 ?? ?? ?? ??";
  std::uint32_t jumps[2] = {};
  std::uint32_t members[2] = {};
  for (int i = 0; i < 2; ++i) {
    const std::uint32_t at = SlotTarget(*callback, i == 0 ? 2 : 5);
    SCOPED_TRACE(i == 0 ? "PostTranslucent" : "SetupObject");
    ExpectCode(at, stub);
    EXPECT_EQ(OperandTarget(at + 3, at + 7), kGameObject);
    // This operand is an offset within the object, not relative to rip, so it is read as it stands
    // instead of going through OperandTarget.
    members[i] = pe_->ReadU32(at + 10).value_or(0);
    jumps[i] = OperandTarget(at + 15, at + 19);
    EXPECT_EQ(pe_->SectionAt(jumps[i]), pe_->Find(".text"));
  }
  EXPECT_EQ(members[0], members[1]) << "both stubs load the same effect renderer";
  // The stubs differ only in where they end up; equal targets would mean that both slots do the
  // same work.
  EXPECT_NE(jumps[0], jumps[1]);

  // The function the slot 2 stub jumps to. It is found through the stub, so its own address is not
  // fixed in this test.
  const std::uint32_t draw = jumps[0];
  ExpectCode(draw,
             "40 57 48 83 EC 20 48 8B 42 10 48 8B FA 4C 8B 80 40 04 00 00 41 80 B8 D4 00 00 00 00 75 ?? 48 8B 05 ?? ?? "
             "?? ?? 48 89 5C 24 30 48 8D 99 50 01 00 00 48 8B CB 4C 8B 00 F3 41 0F 10 50 04 E8 ?? ?? ?? ?? 48 8B 05 ?? "
             "?? ?? ?? 48 8B CB 48 8B 10 F3 0F 10 52 04 48 8B D7 E8 ?? ?? ?? ??");
  // The first load of the global has its operand at bytes 33 to 36, the second at 69 to 72. Each
  // is followed by a call, with operands at 62 and 88.
  EXPECT_EQ(OperandTarget(draw + 33, draw + 37), kGameObject);
  EXPECT_EQ(OperandTarget(draw + 69, draw + 73), kGameObject);
  const std::uint32_t glow = OperandTarget(draw + 62, draw + 66);
  const std::uint32_t second = OperandTarget(draw + 88, draw + 92);
  EXPECT_EQ(pe_->SectionAt(glow), pe_->Find(".text"));
  EXPECT_EQ(pe_->SectionAt(second), pe_->Find(".text"));
  EXPECT_NE(glow, second);
}

TEST_F(RenderWorldImage, GuiPostSwapHandlerHasTheSupportedBuildsCode) {
  const FoundVtable* gui = Vtable(".?AVcGui@hpl@@", 0);
  ASSERT_NE(gui, nullptr);
  ASSERT_GT(gui->slotCount, 1u);
  // The 17 bytes contain no operand the linker fills in, so the pattern has no wildcards.
  ExpectCode(SlotTarget(*gui, 1), "48 89 5C 24 08 57 48 83 EC 20 48 8B 41 70 48 8B F9");
}

// What makes code a deleting destructor: after an adjustor thunk (sub rcx,
// imm8; jmp rel32), a test of bit 0 of dl or a move of edx into another
// register within its first 96 bytes.
bool LooksLikeDeletingDestructor(const PeFile& pe, std::uint32_t rva) {
  // Nine bytes cover the whole thunk: four for the sub and five for the jmp.
  std::vector<std::uint8_t> head = pe.Read(rva, 9);
  // head[3] is left out of the test because it is the adjustment itself, which varies with the
  // base. When the thunk matches, the scan moves to the jump's target, 9 bytes on plus the rel32.
  if (head.size() == 9 && head[0] == 0x48 && head[1] == 0x83 && head[2] == 0xE9 && head[4] == 0xE9)
    rva = rva + 9 + pe.ReadU32(rva + 5).value_or(0);
  const std::vector<std::uint8_t> code = pe.Read(rva, 96);
  // The bound leaves room for three bytes at i. Code that could not be read is empty, so the loop
  // does not run and the answer is false.
  for (size_t i = 0; i + 2 < code.size(); ++i) {
    if (code[i] == 0xF6 && code[i + 1] == 0xC2 && code[i + 2] == 0x01) return true;
    // 8B is a register load and its second byte names both operands. Masking with 0xC7 drops the
    // destination and keeps "from edx": 0xDA, mov ebx, edx, becomes 0xC2 and matches. 0xD2 would
    // move edx to itself, so it is excluded.
    if (code[i] == 0x8B && (code[i + 1] & 0xC7) == 0xC2 && code[i + 1] != 0xD2) return true;
  }
  return false;
}

TEST_F(RenderWorldImage, RenderablesAndGpuResourcesHaveDeletingDestructors) {
  struct Expected {
    const char* type;
    std::int32_t offset;
    // False marks a class whose slot 0 must not pass the check, which also shows that the check
    // can tell the two apart.
    bool deleting;
  };
  const Expected table[] = {
      {".?AViRenderable@hpl@@", 0, true},     {".?AVcMeshEntity@hpl@@", 0, true},
      {".?AVcMeshEntity@hpl@@", 0x40, true},  {".?AVcBillboard@hpl@@", 0, true},
      {".?AVcMesh@hpl@@", 0, true},           {".?AVcMaterial@hpl@@", 0, true},
      {".?AViTexture@hpl@@", 0, true},        {".?AVcSDLTexture@hpl@@", 0, true},
      {".?AViGpuShader@hpl@@", 0, true},      {".?AViVertexBuffer@hpl@@", 0, true},
      {".?AVcFrameSubImage@hpl@@", 0, true},  {".?AViFontData@hpl@@", 0, true},
      {".?AViVideoStream@hpl@@", 0, true},    {".?AVcBeam@hpl@@", 0, false},
  };
  for (const Expected& e : table) {
    SCOPED_TRACE(testing::Message() << e.type << " +" << e.offset);
    const FoundVtable* v = Vtable(e.type, e.offset);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(LooksLikeDeletingDestructor(*pe_, SlotTarget(*v, 0)), e.deleting);
  }
  // The secondary vtable reaches the primary's destructor through a thunk.
  const std::uint32_t thunk = SlotTarget(*Vtable(".?AVcMeshEntity@hpl@@", 0x40), 0);
  const std::vector<std::uint8_t> thunkCode = pe_->Read(thunk, 5);
  // The 0x40 the thunk subtracts from rcx equals the secondary vtable's offset, which turns the
  // sub-object pointer back into the whole object's.
  EXPECT_EQ(Pattern("48 83 E9 40 E9"), std::vector<int>(thunkCode.begin(), thunkCode.end()));
  EXPECT_EQ(thunk + 9 + pe_->ReadU32(thunk + 5).value_or(0), SlotTarget(*Vtable(".?AVcMeshEntity@hpl@@", 0), 0));
  const FoundVtable* beam = Vtable(".?AVcBeam@hpl@@", 0);
  EXPECT_EQ(beam->bases, std::vector<std::string>{".?AViRenderable@hpl@@"});
}

}  // namespace
}  // namespace standin_test

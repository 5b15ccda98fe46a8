// The catalogue of the stand-in game, whose ".rdata" carries Microsoft-format
// type information like the supported build. Its file is read and laid out
// here rather than loaded.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/guard_thunks.h"
#include "host/imports.h"
#include "host/rtti_catalogue.h"
#include "tests/host/pe_file_layout.h"

namespace tamrisk {
namespace {
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The base address at which the laid-out bytes are parsed. Subtracting it from a recorded vtable
// address gives the offset into those bytes.
constexpr std::uint64_t kGameImageBase = 0x140000000;

class StandinCatalogue : public ::testing::Test {
 protected:
  // Runs once for the suite, so the file is read and catalogued a single time and the tests share
  // the result. A failed ASSERT only returns from this function, leaving the pointers not yet set
  // at null. catalogue_ is set last, so a non-null value means that each step before it succeeded.
  static void SetUpTestSuite() {
    std::optional<std::vector<std::uint8_t>> file = test_images::ReadWholeFile(TAMRISK_STANDIN_EXE);
    // The second attempt is for a Windows build run under Wine, which by convention maps the
    // host's root directory to drive Z:.
    if (!file) file = test_images::ReadWholeFile(std::string("Z:") + TAMRISK_STANDIN_EXE);
    ASSERT_TRUE(file.has_value()) << "cannot read " << TAMRISK_STANDIN_EXE;
    std::optional<std::vector<std::uint8_t>> laidOut = test_images::LayOutFileImage(*file);
    ASSERT_TRUE(laidOut.has_value());
    // The bytes go to their lasting place on the heap before parsing, since the image is made from
    // their address.
    bytes_ = new std::vector<std::uint8_t>(std::move(*laidOut));
    image_ = new HostImage;
    ASSERT_TRUE(ParseImageBytes(bytes_->data(), bytes_->size(), kGameImageBase, *image_));
    catalogue_ = new VtableCatalogue(BuildVtableCatalogue(*image_));
  }

  // Returns the record at offset 0. It throws because GoogleTest's fatal assertions work only in
  // functions returning void; the exception then fails the test that asked, with the class name in
  // its message.
  static const VtableRecord& Primary(std::string_view name) {
    const VtableRecord* record = FindVtable(*catalogue_, name, 0);
    if (record == nullptr) throw std::runtime_error("class not catalogued: " + std::string(name));
    return *record;
  }

  static std::vector<std::uint8_t>* bytes_;
  static HostImage* image_;
  static VtableCatalogue* catalogue_;
};

std::vector<std::uint8_t>* StandinCatalogue::bytes_ = nullptr;
HostImage* StandinCatalogue::image_ = nullptr;
VtableCatalogue* StandinCatalogue::catalogue_ = nullptr;

TEST_F(StandinCatalogue, FindsEngineClassesWithTheirSlotCounts) {
  ASSERT_NE(catalogue_, nullptr);
  EXPECT_EQ(Primary("hpl::cScene").slotCount, 12u);
  EXPECT_THAT(Primary("hpl::cScene").bases, IsEmpty());
  EXPECT_EQ(Primary("cLuxSaveHandler").slotCount, 24u);
  EXPECT_EQ(Primary("cLuxDebugHandler").slotCount, 24u);
  EXPECT_EQ(Primary("hpl::cLowLevelGraphicsSDL").slotCount, 66u);  // destructor, 60, present, flush, 3
  EXPECT_THAT(Primary("hpl::cLowLevelGraphicsSDL").bases, ElementsAre("hpl::iLowLevelGraphics"));
  EXPECT_THAT(Primary("hpl::cLowLevelInputSDL").bases, ElementsAre("hpl::iLowLevelInput"));
  EXPECT_TRUE(IsOrDerivesFrom(Primary("hpl::cLowLevelInputSDL"), "hpl::iLowLevelInput"));
}

TEST_F(StandinCatalogue, FindsBothVtablesOfAClassWithTwoBases) {
  ASSERT_NE(catalogue_, nullptr);
  const VtableRecord& primary = Primary("hpl::cMeshEntity");
  // The second vtable has its own offset and slot count but carries the same class name, so the
  // offset is what tells the two records apart.
  const VtableRecord* secondary = FindVtable(*catalogue_, "hpl::cMeshEntity", 0x40);
  ASSERT_NE(secondary, nullptr);
  EXPECT_EQ(primary.slotCount, 20u);
  EXPECT_EQ(secondary->slotCount, 12u);
  EXPECT_THAT(primary.bases, ElementsAre("hpl::iEntity3D", "hpl::iRenderable"));
  // Both locators belong to one class, so the base list is that of the whole class and not of the
  // part at offset 0x40.
  EXPECT_EQ(secondary->bases, primary.bases);
}

// What a split-frame plugin looks up: the containers (vtables at three and
// two offsets), the debug render callback, the GUI, the effect objects, and
// the renderables and GPU resources whose deleting destructors it guards.
TEST_F(StandinCatalogue, FindsTheRenderWorldClassesWithTheirSlotCounts) {
  ASSERT_NE(catalogue_, nullptr);
  struct Expected {
    const char* name;
    std::int32_t offset;
    std::uint32_t slots;
  };
  // Each row is one vtable, so a class with several appears once per offset.
  // cRenderableContainer_Manager has rows for 0, 8 and 16.
  const Expected table[] = {
      {"hpl::cRenderableContainer_Manager", 0, 24},   {"hpl::cRenderableContainer_Manager", 8, 4},
      {"hpl::cRenderableContainer_Manager", 16, 3},   {"hpl::cRenderableContainer_HashTree", 0, 20},
      {"hpl::cRenderableContainer_HashTree", 8, 4},   {"cLuxDebugRenderCallback", 0, 8},
      {"hpl::cGui", 0, 4},                            {"iLuxEffect", 0, 36},
      {"hpl::cBillboard", 0, 12},                     {"hpl::cBeam", 0, 12},
      {"hpl::cMesh", 0, 8},                           {"hpl::cMaterial", 0, 10},
      {"hpl::iTexture", 0, 16},                       {"hpl::cSDLTexture", 0, 16},
      {"hpl::iGpuShader", 0, 8},                      {"hpl::iVertexBuffer", 0, 10},
      {"hpl::cFrameSubImage", 0, 6},                  {"hpl::iFontData", 0, 6},
      {"hpl::iVideoStream", 0, 8},
  };
  for (const Expected& e : table) {
    // Adds the row's class and offset to a failure message, which would otherwise not show which
    // row failed.
    SCOPED_TRACE(testing::Message() << e.name << " +" << e.offset);
    const VtableRecord* record = FindVtable(*catalogue_, e.name, e.offset);
    // A missing record ends the test here, before the pointer is used, so later rows go unchecked.
    // A wrong slot count is reported and the loop goes on.
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->slotCount, e.slots);
  }
  EXPECT_THAT(Primary("hpl::cRenderableContainer_Manager").bases,
              ElementsAre("hpl::iRenderableContainer", "hpl::iRenderableObjectSet", "hpl::iEntityCallback"));
  EXPECT_TRUE(IsOrDerivesFrom(Primary("hpl::cSDLTexture"), "hpl::iTexture"));
  EXPECT_TRUE(IsOrDerivesFrom(Primary("hpl::cBillboard"), "hpl::iRenderable"));
  EXPECT_TRUE(IsOrDerivesFrom(Primary("hpl::cBeam"), "hpl::iRenderable"));
}

// The classes beyond the loop's own that a census of the image meets: engine
// subsystems, the game's entities (the lamp with a second vtable at 0x58),
// templates and the runtime's own classes.
TEST_F(StandinCatalogue, FindsTheGamesOtherClassesWithTheirSlotCounts) {
  ASSERT_NE(catalogue_, nullptr);
  struct Expected {
    const char* name;
    std::int32_t offset;
    std::uint32_t slots;
  };
  // Template names have to be given in their stored form without the .?AV prefix, since the
  // catalogue does not rewrite them. Ordinary names are in scope::name form.
  const Expected table[] = {
      {"hpl::cLowLevelSystemSDL", 0, 18},  {"hpl::cResources", 0, 24},          {"hpl::cLowLevelSoundOpenAL", 0, 40},
      {"hpl::cSoundHandler", 0, 16},       {"hpl::cWorld", 0, 40},              {"hpl::cAINodeContainer", 0, 10},
      {"hpl::cRendererDeferred", 0, 36},   {"hpl::cRendererWireFrame", 0, 34},  {"hpl::cPostEffect_ImageTrail", 0, 9},
      {"hpl::cPostEffectComposite", 0, 12}, {"hpl::cFrameBufferGL", 0, 12},     {"hpl::cLightSpot", 0, 33},
      {"hpl::cPhysicsWorldNewton", 0, 80}, {"hpl::cPhysicsBodyNewton", 0, 64},  {"hpl::cWidgetWindow", 0, 30},
      {"cLuxMapHandler", 0, 30},           {"cLuxEffectHandler", 0, 20},        {"cLuxJournal", 0, 31},
      {"cLuxHelpFuncs", 0, 4},             {"cLuxMap", 0, 26},                  {"iLuxEntity", 0, 50},
      {"iLuxProp", 0, 56},                 {"iLuxCollideCallbackContainer", 0, 48},
      {"cLuxProp_Lamp", 0, 60},            {"cLuxProp_Lamp", 0x58, 48},
      {"?$cMemoryPool@VcParticle@hpl@@@hpl@@", 0, 6},
      {"?$cSTLIterator@PEAVcLuxMap@@V?$vector@PEAVcLuxMap@@V?$allocator@PEAVcLuxMap@@@std@@@std@@@hpl@@", 0, 5},
      {"type_info", 0, 2},                 {"std::exception", 0, 3},            {"std::bad_alloc", 0, 3},
      {"?$_Ref_count_obj2@VcLuxMap@@@std@@", 0, 4},                              {"Concurrency::invalid_operation", 0, 3},
      {"Concurrency::scheduler_resource_allocation_error", 0, 3},                {"stdio_filebuf", 0, 7},
  };
  for (const Expected& e : table) {
    SCOPED_TRACE(testing::Message() << e.name << " +" << e.offset);
    const VtableRecord* record = FindVtable(*catalogue_, e.name, e.offset);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->slotCount, e.slots);
  }
  const VtableRecord& lamp = Primary("cLuxProp_Lamp");
  // The list also holds indirect bases: iLuxEntity is a base of iLuxProp and follows it here.
  // IsOrDerivesFrom can therefore answer from the one record.
  EXPECT_THAT(lamp.bases, ElementsAre("iLuxProp", "iLuxEntity", "iLuxCollideCallbackContainer"));
  EXPECT_TRUE(IsOrDerivesFrom(lamp, "iLuxEntity"));
  // The lookup can be dereferenced without a check because the table above has a row for this
  // offset, and its ASSERT would have ended the test had the record been missing.
  EXPECT_TRUE(IsOrDerivesFrom(*FindVtable(*catalogue_, "cLuxProp_Lamp", 0x58), "iLuxEntity"));
  EXPECT_TRUE(IsOrDerivesFrom(Primary("iLuxProp"), "iLuxEntity"));
  // The lamp's vtable at 0x58 counts as an iLuxEntity through the lamp's own base list, whereas
  // the callback container's own record has no such base.
  EXPECT_FALSE(IsOrDerivesFrom(Primary("iLuxCollideCallbackContainer"), "iLuxEntity"));
  EXPECT_THAT(Primary("std::bad_alloc").bases, ElementsAre("std::exception"));
}

// The classes a field watch follows: every slot a function start, so that
// all of them can be counted and called through.
TEST_F(StandinCatalogue, FindsTheWatchedClassesWithEverySlotCallable) {
  ASSERT_NE(catalogue_, nullptr);
  EXPECT_EQ(Primary("hpl::cFogArea").slotCount, 10u);
  EXPECT_EQ(Primary("hpl::cFogAreaBox").slotCount, 12u);
  EXPECT_EQ(Primary("hpl::cParticleEmitter_UserData").slotCount, 8u);
  EXPECT_THAT(Primary("hpl::cFogAreaBox").bases, ElementsAre("hpl::cFogArea"));
  EXPECT_TRUE(IsOrDerivesFrom(Primary("hpl::cFogAreaBox"), "hpl::cFogArea"));
  // The relation runs one way: the base's record does not list the classes derived from it.
  EXPECT_FALSE(IsOrDerivesFrom(Primary("hpl::cFogArea"), "hpl::cFogAreaBox"));
}

TEST_F(StandinCatalogue, KeepsTemplateNamesDecorated) {
  ASSERT_NE(catalogue_, nullptr);
  // Lookup uses the same decorated text, so asking for a readable form of the template would find
  // nothing.
  EXPECT_EQ(Primary("?$cContainerVec@VcMeshEntity@hpl@@@hpl@@").slotCount, 8u);
}

TEST_F(StandinCatalogue, ListsRecordsInAscendingAddressWithinRdata) {
  ASSERT_NE(catalogue_, nullptr);
  const SectionInfo* rdata = FindSection(*image_, ".rdata");
  ASSERT_NE(rdata, nullptr);
  for (std::size_t i = 0; i < catalogue_->size(); ++i) {
    const VtableRecord& record = (*catalogue_)[i];
    // At least 8 bytes lie before slot 0, because the locator pointer stands directly in front of
    // it.
    EXPECT_GE(record.vtable, rdata->start + 8);
    // The end of the last counted slot may coincide with the end of the section but not pass it.
    EXPECT_LE(record.vtable + 8ull * record.slotCount, rdata->start + rdata->size);
    if (i > 0) {
      // Strictly less, so the same vtable may not be listed twice either.
      EXPECT_LT((*catalogue_)[i - 1].vtable, record.vtable);
    }
  }
}

// Fills the callback parameter of CreateGuardThunks. The test below only compares addresses and
// calls no slot, so there is nothing to do here.
void IgnoreCall(std::uint32_t, void*, void*) {}

// A feature that guards a class's calls writes guard thunks into its vtable;
// features installed after it must still find the class as it was.
TEST_F(StandinCatalogue, CountsSlotsTakenOverByGuardThunksAsTheirFunctions) {
  ASSERT_NE(catalogue_, nullptr);
  const VtableRecord& untouched = Primary("hpl::cLowLevelGraphicsSDL");
  // The slots are overwritten in a private copy because bytes_ is shared by the whole suite, and a
  // patch there would reach the other tests.
  std::vector<std::uint8_t> copy = *bytes_;
  HostImage image;
  // The same base as for the original, so that the absolute vtable addresses in both catalogues
  // can be compared directly.
  ASSERT_TRUE(ParseImageBytes(copy.data(), copy.size(), kGameImageBase, image));

  GuardThunkBlock block;
  std::wstring reason;
  ASSERT_TRUE(CreateGuardThunks(block, untouched.slotCount, &IgnoreCall, reason));
  auto* slots = reinterpret_cast<std::uint64_t*>(copy.data() + (untouched.vtable - kGameImageBase));
  for (std::uint32_t i = 0; i < untouched.slotCount; ++i) {
    // The original function is read from the slot and handed to thunk i before the slot is
    // overwritten. In the other order the thunk would be given its own address as target.
    const void* thunk = SetGuardTarget(block, i, reinterpret_cast<const void*>(slots[i]));
    slots[i] = reinterpret_cast<std::uint64_t>(thunk);
  }
  // Makes sure the patch took effect: a slot that still held a function start of the image would
  // let the comparisons below pass without a thunk being followed.
  ASSERT_FALSE(IsFunctionStart(image, slots[0]));

  // Neither the block nor a registry is passed in, so the catalogue has to recognize the guard
  // thunks by itself.
  const VtableCatalogue patched = BuildVtableCatalogue(image);
  const VtableRecord* record = FindVtable(patched, "hpl::cLowLevelGraphicsSDL", 0);
  ASSERT_NE(record, nullptr) << "cLowLevelGraphicsSDL vtable not found";
  EXPECT_EQ(*record, untouched);
  // The whole catalogue must match as well, so the patch may not add, drop or change a record of
  // another class.
  EXPECT_EQ(patched, *catalogue_);
}

// Needs only the parsed image and not the catalogue, which is why it checks image_ alone.
TEST_F(StandinCatalogue, ListsTheGamesSdlImport) {
  ASSERT_NE(image_, nullptr);
  const std::vector<ImportSlot> imports = ListImports(*image_);
  EXPECT_NE(FindImport(imports, "sdl2.dll", "SDL_GL_SwapWindow"), nullptr);
}

}  // namespace
}  // namespace tamrisk

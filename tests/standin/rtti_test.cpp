// The stand-in's run-time type information: each class a plugin looks up has
// a locator, a type descriptor with the engine's decorated name, its base
// classes and a vtable of code addresses in .rdata.
#include <gtest/gtest.h>

#include "tests/standin/game_paths.h"
#include "tests/standin/rtti_catalogue.h"

namespace standin_test {
namespace {

class GameRtti : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const auto pe = PeFile::Load(GameExe());
    // The parsed file may go out of scope here, because each FoundVtable holds its own strings and
    // numbers.
    if (pe) vtables_ = new std::vector<FoundVtable>(FindVtables(*pe));
  }
  static void TearDownTestSuite() { delete vtables_; }
  void SetUp() override { ASSERT_NE(vtables_, nullptr) << "cannot read the game's executable"; }

  // Matches keep the order of FindVtables, which is by address. The tests that index [0] and [1]
  // therefore also require the primary vtable to lie before the secondary one. The pointers stay
  // valid because the vector does not change after set-up.
  static std::vector<const FoundVtable*> Named(const std::string& name) {
    std::vector<const FoundVtable*> out;
    for (const FoundVtable& v : *vtables_)
      if (v.typeName == name) out.push_back(&v);
    return out;
  }

  static std::vector<FoundVtable>* vtables_;
};
std::vector<FoundVtable>* GameRtti::vtables_ = nullptr;

TEST_F(GameRtti, EachEngineClassHasOnePrimaryVtable) {
  struct Expected {
    const char* name;
    // A lower bound, so a longer vtable passes as well.
    std::uint32_t minSlots;
  };
  const Expected table[] = {
      {".?AVcInput@hpl@@", 1},          {".?AVcLowLevelInputSDL@hpl@@", 13}, {".?AVcLuxDebugHandler@@", 1},
      {".?AVcLuxSaveHandler@@", 1},     {".?AVcScene@hpl@@", 1},             {".?AVcViewport@hpl@@", 1},
      {".?AVcCamera@hpl@@", 1},         {".?AVcLowLevelGraphicsSDL@hpl@@", 63},
      {".?AVcLuxLoadScreenHandler@@", 1},
      {".?AVcFogArea@hpl@@", 10},       {".?AVcFogAreaBox@hpl@@", 12},       {".?AVcParticleEmitter_UserData@hpl@@", 8},
  };
  for (const Expected& e : table) {
    SCOPED_TRACE(e.name);
    const auto found = Named(e.name);
    // Exactly one match is required, which also makes the found[0] below valid.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->offset, 0);
    EXPECT_GE(found[0]->slotCount, e.minSlots);
  }
}

TEST_F(GameRtti, DerivedClassesListTheirBases) {
  const auto graphics = Named(".?AVcLowLevelGraphicsSDL@hpl@@");
  ASSERT_EQ(graphics.size(), 1u);
  // Compares the whole list, so an additional base would fail as much as a missing one.
  EXPECT_EQ(graphics[0]->bases, std::vector<std::string>{".?AViLowLevelGraphics@hpl@@"});

  const auto input = Named(".?AVcLowLevelInputSDL@hpl@@");
  ASSERT_EQ(input.size(), 1u);
  EXPECT_EQ(input[0]->bases, std::vector<std::string>{".?AViLowLevelInput@hpl@@"});

  const auto box = Named(".?AVcFogAreaBox@hpl@@");
  ASSERT_EQ(box.size(), 1u);
  EXPECT_EQ(box[0]->bases, std::vector<std::string>{".?AVcFogArea@hpl@@"});
}

TEST_F(GameRtti, ClassWithSeveralBasesHasASecondaryVtable) {
  const auto mesh = Named(".?AVcMeshEntity@hpl@@");
  ASSERT_EQ(mesh.size(), 2u);
  EXPECT_EQ(mesh[0]->offset, 0);
  // Where the second base's sub-object starts within the object.
  EXPECT_EQ(mesh[1]->offset, 0x40);
  for (const FoundVtable* v : mesh) {
    EXPECT_GE(v->slotCount, 1u);
    // Bit 0 of the hierarchy's attributes marks multiple inheritance. Both vtables must show it,
    // since their locators describe the same class.
    EXPECT_EQ(v->attributes & 1, 1u) << "multiple inheritance";
    EXPECT_EQ(v->bases, (std::vector<std::string>{".?AViEntity3D@hpl@@", ".?AViRenderable@hpl@@"}));
  }
}

// An entity class of the game with two bases: its second vtable, at 0x58, is
// as long as an entity's own.
TEST_F(GameRtti, EntityWithTwoBasesHasALongSecondaryVtable) {
  const auto lamp = Named(".?AVcLuxProp_Lamp@@");
  ASSERT_EQ(lamp.size(), 2u);
  EXPECT_EQ(lamp[0]->offset, 0);
  // Exact counts, unlike the lower bounds above: a slot added to or lost from either vtable fails
  // here.
  EXPECT_EQ(lamp[0]->slotCount, 60u);
  EXPECT_EQ(lamp[1]->offset, 0x58);
  EXPECT_EQ(lamp[1]->slotCount, 48u);
  for (const FoundVtable* v : lamp) {
    EXPECT_EQ(v->attributes & 1, 1u) << "multiple inheritance";
    // The hierarchy lists indirect bases along with direct ones, which is how three names go with
    // only two vtables.
    EXPECT_EQ(v->bases, (std::vector<std::string>{".?AViLuxProp@@", ".?AViLuxEntity@@", ".?AViLuxCollideCallbackContainer@@"}));
  }
  const auto entity = Named(".?AViLuxEntity@@");
  ASSERT_EQ(entity.size(), 1u);
  EXPECT_GE(entity[0]->slotCount, 47u);
}

TEST_F(GameRtti, TemplateClassKeepsItsDecoratedName) {
  // The lookup compares stored names as they are, so template arguments must be spelled in
  // decorated form: "?$" introduces the template and "@@" closes the name.
  EXPECT_EQ(Named(".?AV?$cContainerVec@VcMeshEntity@hpl@@@hpl@@").size(), 1u);
  EXPECT_EQ(Named(".?AV?$_Ref_count_obj2@VcLuxMap@@@std@@").size(), 1u);
}

}  // namespace
}  // namespace standin_test

// What the census patches: the exclusion patterns, the entity slots it leaves
// alone, the watched classes, the imports it counts, and the slot numbers of
// the three groups.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "probes/census_exclusions.h"
#include "probes/census_plan.h"

namespace tamrisk {
namespace {
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The same list as the installed census gets in the install test, so both work with the same
// default patterns.
constexpr const wchar_t* kDefaultExclusions = L"std::,Concurrency::,type_info";

// Blanks are dropped even inside a pattern, so " hpl :: " becomes "hpl::", and empty pieces
// between commas vanish. A lone "-" stands for an empty list, but next to other patterns it is
// kept as a pattern. U+0173 has the low byte 0x73, which is "s".
TEST(CensusExclusions, SplitsTheListAsTheSettingsGiveIt) {
  struct Case {
    const wchar_t* text;
    std::vector<std::string> patterns;
  };
  const Case cases[] = {
      {kDefaultExclusions, {"std::", "Concurrency::", "type_info"}},
      {L"-", {}},
      {L" - ", {}},
      {L"", {}},
      {L" hpl :: , \tcLux,,", {"hpl::", "cLux"}},
      {L"-,std::", {"-", "std::"}},
      {L"\u0173td::", {"std::"}},  // wide characters keep their low byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "list " << std::wstring(c.text).size());
    EXPECT_EQ(SplitExclusions(c.text), c.patterns);
  }
}

// Two rules are at work. A pattern matches as a plain prefix of the class name, and a pattern
// ending in "::" also matches as a namespace inside a name that starts with "?$", where "std::" is
// looked for in its mangled form "@std@@". A template is thus excluded when just one of its
// arguments comes from the namespace, as "?$cHolder@Vfoo@std@@" shows.
TEST(CensusExclusions, MatchesPrefixesAndNamespacesInsideTemplates) {
  struct Case {
    const wchar_t* list;
    const char* className;
    bool excluded;
  };
  const Case cases[] = {
      {kDefaultExclusions, "std::exception", true},
      {kDefaultExclusions, "std::_Ref_count_base", true},
      {kDefaultExclusions, "type_info", true},
      {kDefaultExclusions, "Concurrency::details::ContextBase", true},
      {kDefaultExclusions, "?$vector@VcFoo@@V?$allocator@VcFoo@@@std@@@std@@", true},
      {kDefaultExclusions, "?$task@H@Concurrency@@", true},
      {kDefaultExclusions, "?$cContainerVec@VcMeshEntity@hpl@@@hpl@@", false},
      {kDefaultExclusions, "?$cHolder@Vstdx@@@@", false},          // "@stdx@@" is another namespace
      {kDefaultExclusions, "?$cHolder@Vfoo@std@@", true},
      {kDefaultExclusions, "cList@std@@", false},                  // not a template: prefix only
      {kDefaultExclusions, "hpl::cScene", false},
      {kDefaultExclusions, "mystd::cThing", false},
      {kDefaultExclusions, "Std::cThing", false},                  // case-sensitive
      {L"-", "std::exception", false},
      {L"", "type_info", false},
      {L"hpl::, cLux", "hpl::cScene", true},
      {L"hpl::, cLux", "cLuxPlayer", true},
      {L"hpl::, cLux", "?$cContainerVec@VcMeshEntity@hpl@@@hpl@@", true},
      {L"hpl::, cLux", "iLuxEntity", false},
      {L"::", "?$cHolder@V@@@@", false},   // too short for the namespace rule
      {L"::", "::cGlobal", true},
      {L"st", "?$cHolder@Vfoo@st@@", false},  // the namespace rule needs a trailing "::"
      {L"st", "std::exception", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.className);
    EXPECT_EQ(IsExcluded(c.className, SplitExclusions(c.list)), c.excluded);
  }
}

// Gives each record its own vtable address, 0x1000 apart. The counter is static and runs on across
// tests, so the addresses depend on which tests ran before; the tests here identify records by
// their index in the catalogue instead.
VtableRecord Record(std::string name, std::uint32_t slots, std::int32_t offset = 0,
                    std::vector<std::string> bases = {}) {
  static std::uint64_t next = 0x140500000;
  VtableRecord record;
  record.vtable = next;
  next += 0x1000;
  record.slotCount = slots;
  record.offset = offset;
  record.className = std::move(name);
  record.bases = std::move(bases);
  return record;
}

// The index of a record in the catalogue is what the plan's slots refer to, so a record inserted
// in the middle changes the numbers the tests expect. The counted slots come to 3 + 44 + 47 + 47 +
// 1 = 142 and the watched ones to 4 + 2 + 1 = 7.
struct PlanFixture {
  VtableCatalogue catalogue = {
      Record("hpl::cScene", 3),                                  // 0
      Record("std::exception", 2),                               // 1 excluded
      Record("iLuxEntity", 47),                                  // 2 entity: 21, 32, 46 left
      Record("cLuxProp", 50, 0, {"iLuxEntity", "iLuxObject"}),   // 3 entity: 21, 32, 46 left
      Record("cLuxProp", 47, 16, {"iLuxEntity", "iLuxObject"}),  // 4 secondary vtable: all counted
      Record("cWatched", 4),                                     // 5 watched, position 1
      Record("cWatchedChild", 2, 0, {"cWatched"}),               // 6 watched, position 2
      Record("cWatchedChild", 1, 8, {"cWatched"}),               // 7 watched, position 2
      Record("std::vector", 2),                                  // 8 watched but excluded
      Record("cUnwatchedChild", 1, 0, {"cWatched"}),             // 9 only exact names are watched
  };
  // Pairs each import that is taken with near misses: module names in other letter case count,
  // while SDL3.dll and glu32.dll do not. From SDL2 the SDL_GL_ functions are taken, from glew32
  // the pointer variables, and glewInit goes to a field of its own.
  std::vector<ImportSlot> imports = {
      {"KERNEL32.dll", "Sleep", 0x140900000},
      {"OPENGL32.dll", "glClear", 0x140900008},
      {"SDL2.dll", "SDL_PollEvent", 0x140900010},
      {"SDL2.dll", "SDL_GL_SwapWindow", 0x140900018},
      {"glew32.dll", "glewInit", 0x140900020},
      {"glew32.dll", "__glewBindBuffer", 0x140900028},
      {"glew32.dll", "glewGetErrorString", 0x140900030},
      {"opengl32.DLL", "glDrawArrays", 0x140900038},
      {"GLEW32.DLL", "__wglewSwapIntervalEXT", 0x140900040},
      {"sdl2.dll", "SDL_GL_MakeCurrent", 0x140900048},
      {"SDL3.dll", "SDL_GL_SwapWindow", 0x140900050},
      {"glu32.dll", "gluPerspective", 0x140900058},
  };
  // The first name is excluded as well as watched. It yields no slots but keeps its place, so
  // cWatched stays at position 1.
  std::vector<std::string> watchClasses = {"std::vector", "cWatched", "cWatchedChild"};
  std::vector<std::string> exclusions = SplitExclusions(kDefaultExclusions);
};

// Keeps the plan's own order, so comparing the result with Range also checks that the indexes
// rise.
std::vector<std::uint32_t> SlotsOf(const CensusPlan& plan, std::uint32_t record) {
  std::vector<std::uint32_t> slots;
  for (const PlannedVtableSlot& slot : plan.counted) {
    if (slot.record == record) slots.push_back(slot.index);
  }
  return slots;
}

// The numbers 0 to count - 1 less those in without: Range(33, {21, 32}) gives 31 numbers.
std::vector<std::uint32_t> Range(std::uint32_t count, std::vector<std::uint32_t> without = {}) {
  std::vector<std::uint32_t> slots;
  for (std::uint32_t s = 0; s < count; ++s) {
    if (std::find(without.begin(), without.end(), s) == without.end()) slots.push_back(s);
  }
  return slots;
}

TEST(CensusPlan, CountsEverySlotButTheEntitySlotsOfPrimaryVtables) {
  PlanFixture f;
  const CensusPlan plan = PlanCensus(&f.catalogue, &f.imports, f.exclusions, f.watchClasses);
  EXPECT_EQ(plan.vtables, 10u);
  EXPECT_EQ(plan.excluded, 2u);  // std::exception, and std::vector although watched
  // Three each for records 2 and 3. Record 4 has the same bases, but its offset of 16 makes it a
  // secondary vtable, which loses none.
  EXPECT_EQ(plan.leftForRilmont, 6u);
  EXPECT_EQ(SlotsOf(plan, 0), Range(3));
  EXPECT_THAT(SlotsOf(plan, 1), IsEmpty());
  EXPECT_EQ(SlotsOf(plan, 2), Range(47, {21, 32, 46}));
  EXPECT_EQ(SlotsOf(plan, 3), Range(50, {21, 32, 46}));
  EXPECT_EQ(SlotsOf(plan, 4), Range(47));
  EXPECT_EQ(SlotsOf(plan, 9), Range(1));
  EXPECT_EQ(plan.Vcalls(), 3u + 44 + 47 + 47 + 1);
  // Catalogue order, then slot order.
  for (std::size_t i = 1; i < plan.counted.size(); ++i) {
    // Slot numbers are positions in this list, so the order must be strict: a pair that came twice
    // would be counted under two numbers.
    const PlannedVtableSlot& a = plan.counted[i - 1];
    const PlannedVtableSlot& b = plan.counted[i];
    EXPECT_TRUE(a.record < b.record || (a.record == b.record && a.index < b.index)) << i;
  }
}

TEST(CensusPlan, WatchesExactClassNamesAtTheirListPositions) {
  PlanFixture f;
  const CensusPlan plan = PlanCensus(&f.catalogue, &f.imports, f.exclusions, f.watchClasses);
  struct Expected {
    std::uint32_t record, index, position;
  };
  // Record, slot index and position in watchClasses. Record 9 is missing although it derives from
  // cWatched, because bases are not consulted for watching.
  const Expected expected[] = {{5, 0, 1}, {5, 1, 1}, {5, 2, 1}, {5, 3, 1}, {6, 0, 2}, {6, 1, 2}, {7, 0, 2}};
  ASSERT_EQ(plan.Watched(), std::size(expected));
  for (std::size_t j = 0; j < std::size(expected); ++j) {
    SCOPED_TRACE(j);
    EXPECT_EQ(plan.watched[j].record, expected[j].record);
    EXPECT_EQ(plan.watched[j].index, expected[j].index);
    EXPECT_EQ(plan.watched[j].watchPosition, expected[j].position);
  }
  // A watched slot belongs to the watched group alone and must not appear among the counted ones
  // too.
  EXPECT_THAT(SlotsOf(plan, 5), IsEmpty());
}

TEST(CensusPlan, TakesGlSdlAndGlewImportsInImportOrder) {
  PlanFixture f;
  const CensusPlan plan = PlanCensus(&f.catalogue, &f.imports, f.exclusions, f.watchClasses);
  struct Expected {
    std::uint8_t kind;
    const char* name;
    std::uint64_t slot;
  };
  // The order is that of the import list and is not grouped by kind, so glDrawArrays comes after a
  // GLEW variable. The last value is the address of the import's table entry, where the patch
  // goes.
  const Expected expected[] = {
      {kCensusGl, "glClear", 0x140900008},           {kCensusSdl, "SDL_GL_SwapWindow", 0x140900018},
      {kCensusGlew, "__glewBindBuffer", 0x140900028}, {kCensusGl, "glDrawArrays", 0x140900038},
      {kCensusGlew, "__wglewSwapIntervalEXT", 0x140900040}, {kCensusSdl, "SDL_GL_MakeCurrent", 0x140900048},
  };
  ASSERT_EQ(plan.Imports(), std::size(expected));
  for (std::size_t k = 0; k < std::size(expected); ++k) {
    SCOPED_TRACE(expected[k].name);
    EXPECT_EQ(plan.imports[k].kind, expected[k].kind);
    EXPECT_EQ(plan.imports[k].name, expected[k].name);
    EXPECT_EQ(plan.imports[k].slot, expected[k].slot);
  }
  // glewInit has a slot address of its own and takes no slot number, so it is not among the six
  // imports.
  EXPECT_EQ(plan.glewInitSlot, 0x140900020u);
}

TEST(CensusPlan, NumbersCountedThenImportsThenWatched) {
  PlanFixture f;
  const CensusPlan plan = PlanCensus(&f.catalogue, &f.imports, f.exclusions, f.watchClasses);
  // Counted slots take 0 to 141, imports 142 to 147 and watched slots 148 to 154, which makes 155
  // in total.
  const std::uint32_t nv = 142, ni = 6, nw = 7;
  ASSERT_EQ(plan.Vcalls(), nv);
  EXPECT_EQ(plan.SlotCount(), nv + ni + nw);
  EXPECT_EQ(plan.ImportSlotNumber(0), nv);
  EXPECT_EQ(plan.ImportSlotNumber(5), nv + 5);
  EXPECT_EQ(plan.WatchedSlotNumber(0), nv + ni);
  EXPECT_EQ(plan.WatchedSlotNumber(6), nv + ni + 6);
}

// A null catalogue switches off the vtable half, watched slots included; a null import list
// switches off the import half. The remaining half must come out as it does in the full plan.
TEST(CensusPlan, EachHalfCanBeOff) {
  PlanFixture f;
  const CensusPlan vcallsOnly = PlanCensus(&f.catalogue, nullptr, f.exclusions, f.watchClasses);
  EXPECT_EQ(vcallsOnly.Vcalls(), 142u);
  EXPECT_THAT(vcallsOnly.imports, IsEmpty());
  EXPECT_EQ(vcallsOnly.glewInitSlot, 0u);
  EXPECT_FALSE(vcallsOnly.NothingToInstrument());

  const CensusPlan glOnly = PlanCensus(nullptr, &f.imports, f.exclusions, f.watchClasses);
  EXPECT_EQ(glOnly.vtables, 0u);
  EXPECT_THAT(glOnly.counted, IsEmpty());
  EXPECT_THAT(glOnly.watched, IsEmpty());
  EXPECT_EQ(glOnly.Imports(), 6u);
  EXPECT_FALSE(glOnly.NothingToInstrument());

  EXPECT_TRUE(PlanCensus(nullptr, nullptr, f.exclusions, f.watchClasses).NothingToInstrument());
}

// Sleep is not an import the census takes and cWatched has no counted slots, so both counted
// groups are empty. The four watched slots don't change the answer.
TEST(CensusPlan, WatchedSlotsAloneAreNothingToInstrument) {
  const VtableCatalogue catalogue = {Record("cWatched", 4)};
  const std::vector<ImportSlot> imports = {{"KERNEL32.dll", "Sleep", 0x140900000}};
  const CensusPlan plan = PlanCensus(&catalogue, &imports, {}, {"cWatched"});
  EXPECT_EQ(plan.Watched(), 4u);
  EXPECT_TRUE(plan.NothingToInstrument());
}

// 33 slots are the indexes 0 to 32, so 21 and 32 exist and 46 does not. The class counts as an
// entity through its base, not its name.
TEST(CensusPlan, AnEntityWithFewerSlotsLosesOnlyThoseItHas) {
  const VtableCatalogue catalogue = {Record("cSmallEntity", 33, 0, {"iLuxEntity"})};
  const CensusPlan plan = PlanCensus(&catalogue, nullptr, {}, {});
  EXPECT_EQ(plan.leftForRilmont, 2u);
  EXPECT_EQ(SlotsOf(plan, 0), Range(33, {21, 32}));
}

// Kinds 0 to 3 have names. A value beyond them gives "?" and must not index past the names, which
// 255 tests at the far end of a byte.
TEST(CensusPlan, KindsHaveTheirNames) {
  EXPECT_THAT((std::vector<std::string>{CensusKindName(0), CensusKindName(1), CensusKindName(2), CensusKindName(3),
                                        CensusKindName(4), CensusKindName(255)}),
              ElementsAre("vcall", "gl", "glew", "sdl", "?", "?"));
}

}  // namespace
}  // namespace tamrisk

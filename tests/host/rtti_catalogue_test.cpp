/*
 * Checks which vtables BuildVtableCatalogue finds in synthetic images and what it records about
 * them. Most tests lay out classes with RttiImageBuilder, overwrite single fields through pe(),
 * then build the bytes, parse them and compare the resulting records. Damage has to be written
 * before Build, because the catalogue sees only the bytes built at that point. Two parameterized
 * suites separate damage that removes a record from damage that only shortens its base list. A
 * third routes slots through thunks outside the image and expects the same catalogue as before, up
 * to the first slot that cannot be resolved.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "host/generated_thunks.h"
#include "host/rtti_catalogue.h"
#include "tests/host/rtti_builder.h"

namespace tamrisk {
namespace {
using test_images::kTestLoadAddress;
using test_images::RttiImageBuilder;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// An image and its catalogue; the image points into the bytes kept here.
struct Catalogued {
  // The bytes are moved into their final place before parsing, since the image refers to them. A
  // copy of this struct would have an image that still points into the source's bytes.
  explicit Catalogued(std::vector<std::uint8_t> built) : bytes(std::move(built)) {
    image = test_images::ParseTestImage(bytes);
    catalogue = BuildVtableCatalogue(image);
  }
  std::vector<std::uint8_t> bytes;
  HostImage image;
  VtableCatalogue catalogue;
};

// Turns an absolute address back into the RVA that the Put calls take. The address must lie inside
// the test image, because the cast drops the upper half of the difference.
std::uint32_t Rva(std::uint64_t address) { return static_cast<std::uint32_t>(address - kTestLoadAddress); }

TEST(BuildVtableCatalogue, RecordsAClassWithoutBases) {
  RttiImageBuilder rtti;
  const auto scene = rtti.AddClass(".?AVcScene@hpl@@", {}, 5);
  const Catalogued result(rtti.Build());
  ASSERT_EQ(result.catalogue.size(), 1u);
  const VtableRecord& record = result.catalogue[0];
  EXPECT_EQ(record.vtable, scene.vtables[0]);
  EXPECT_EQ(record.slotCount, 5u);
  EXPECT_EQ(record.offset, 0);
  // The stored name .?AVcScene@hpl@@ loses its .?AV prefix and closing @@, and its scopes are
  // turned round to read outermost first.
  EXPECT_EQ(record.className, "hpl::cScene");
  EXPECT_THAT(record.bases, IsEmpty());
}

TEST(BuildVtableCatalogue, RecordsEachVtableOfAClassWithSeveralBases) {
  RttiImageBuilder rtti;
  const auto player = rtti.AddClass(".?AVcLuxPlayer@@", {".?AVcEntity@hpl@@", ".?AViUpdateable@hpl@@", ".?AV?$cList@H@hpl@@"},
                                    7, {0, 16, 40});
  const Catalogued result(rtti.Build());
  ASSERT_EQ(result.catalogue.size(), 3u);
  const std::int32_t offsets[] = {0, 16, 40};
  for (std::size_t i = 0; i < 3; ++i) {
    const VtableRecord& record = result.catalogue[i];
    EXPECT_EQ(record.vtable, player.vtables[i]);
    EXPECT_EQ(record.offset, offsets[i]);
    EXPECT_EQ(record.className, "cLuxPlayer");
    // Bases keep the order of the hierarchy array, without the class itself. The template name
    // loses only its .?AV prefix and otherwise stays as stored.
    EXPECT_THAT(record.bases, ElementsAre("hpl::cEntity", "hpl::iUpdateable", "?$cList@H@hpl@@"));
  }
  EXPECT_EQ(FindVtable(result.catalogue, "cLuxPlayer", 16), &result.catalogue[1]);
  // Lookup needs the exact offset and the exact case: 8 lies between the recorded offsets 0 and 16
  // but matches neither.
  EXPECT_EQ(FindVtable(result.catalogue, "cLuxPlayer", 8), nullptr);
  EXPECT_EQ(FindVtable(result.catalogue, "cluxplayer", 0), nullptr);
}

TEST(BuildVtableCatalogue, ListsRecordsInAscendingVtableAddressAndSharesHierarchies) {
  RttiImageBuilder rtti;
  const auto late = rtti.AddClass(".?AVcB@@", {".?AVcA@@"}, 2);
  // A second locator and vtable of the same hierarchy, written after a template class.
  rtti.AddClass(".?AV?$vector@H@std@@", {}, 3);
  // Reuses the type descriptor and hierarchy of cB, so the third record must repeat its name and
  // bases while offset and slot count come from the new locator and vtable.
  rtti.Vtable(rtti.Locator(late.typeDescriptor, late.hierarchy, 8), 4);
  const Catalogued result(rtti.Build());
  ASSERT_EQ(result.catalogue.size(), 3u);
  for (std::size_t i = 1; i < result.catalogue.size(); ++i) {
    EXPECT_LT(result.catalogue[i - 1].vtable, result.catalogue[i].vtable);
  }
  EXPECT_EQ(result.catalogue[1].className, "?$vector@H@std@@");
  EXPECT_EQ(result.catalogue[2].className, "cB");
  EXPECT_EQ(result.catalogue[2].offset, 8);
  EXPECT_EQ(result.catalogue[2].slotCount, 4u);
  EXPECT_THAT(result.catalogue[2].bases, ElementsAre("cA"));
}

// A one-class image whose RTTI is then damaged in place.
struct DamageCase {
  const char* what;
  // Runs after the class is complete and before the image is built. The locator RVA is passed
  // separately because ClassVtables does not hold it.
  std::function<void(RttiImageBuilder&, const RttiImageBuilder::ClassVtables&, std::uint32_t locator)> damage;
};

// GoogleTest finds this overload through the argument's namespace and prints the case by its
// description instead of as raw bytes.
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.what; }

class RejectedRtti : public ::testing::TestWithParam<DamageCase> {};

TEST_P(RejectedRtti, LeavesTheVtableOutOfTheCatalogue) {
  RttiImageBuilder rtti;
  RttiImageBuilder::ClassVtables cls;
  // The class is put together step by step rather than with AddClass, which does not return the
  // locator's RVA.
  cls.typeDescriptor = rtti.TypeDescriptor(".?AVcFoo@@");
  cls.hierarchy = rtti.Hierarchy({cls.typeDescriptor});
  const std::uint32_t locator = rtti.Locator(cls.typeDescriptor, cls.hierarchy, 0);
  cls.vtables.push_back(rtti.Vtable(locator, 3));
  GetParam().damage(rtti, cls, locator);
  const Catalogued result(rtti.Build());
  EXPECT_THAT(result.catalogue, IsEmpty()) << GetParam().what;
}

// An RVA far beyond these small images. Adding a field offset such as 16 gives 0x80000000, which
// does not wrap round to a valid low RVA.
const std::uint32_t kOutside = 0x7FFFFFF0;

INSTANTIATE_TEST_SUITE_P(
    Damage, RejectedRtti,
    ::testing::Values(
        DamageCase{"signature 0", [](auto& r, auto&, std::uint32_t l) { r.pe().Put32(l, 0); }},
        DamageCase{"signature 2", [](auto& r, auto&, std::uint32_t l) { r.pe().Put32(l, 2); }},
        DamageCase{"self RVA mismatch", [](auto& r, auto&, std::uint32_t l) { r.pe().Put32(l + 20, l + 4); }},
        DamageCase{"type descriptor RVA 0", [](auto& r, auto&, std::uint32_t l) { r.pe().Put32(l + 12, 0); }},
        DamageCase{"type descriptor out of range", [](auto& r, auto&, std::uint32_t l) { r.pe().Put32(l + 12, kOutside); }},
        DamageCase{"type descriptor at the image's end",
                   [](auto& r, auto&, std::uint32_t l) { r.pe().Put32(l + 12, r.rdataRva() + r.rdataSize() - 19); }},
        DamageCase{"name not a class descriptor",
                   [](auto& r, auto& c, std::uint32_t) { r.pe().PutText(c.typeDescriptor + 16, ".?BVcFoo@@"); }},
        DamageCase{"name of 512 characters",
                   [](auto& r, auto&, std::uint32_t l) {
                     // 4 + 506 + 2 gives 512 characters, one more than the longest name accepted.
                     // The new descriptor is otherwise well formed, so its length is what decides.
                     const std::uint32_t td = r.TypeDescriptor(".?AV" + std::string(506, 'x') + "@@");
                     r.pe().Put32(l + 12, td);
                   }},
        DamageCase{"first slot not in code",
                   [](auto& r, auto& c, std::uint32_t) { r.pe().Put64(Rva(c.vtables[0]), c.vtables[0]); }},
        DamageCase{"first slot null", [](auto& r, auto& c, std::uint32_t) { r.pe().Put64(Rva(c.vtables[0]), 0); }},
        DamageCase{"locator pointer outside the image",
                   [](auto& r, auto& c, std::uint32_t) { r.pe().Put64(Rva(c.vtables[0]) - 8, 0x10000); }},
        DamageCase{"locator pointer to a non-locator",
                   [](auto& r, auto& c, std::uint32_t l) {
                     // Read from 4 bytes further on, the locator's offset field, here 0, stands
                     // where the signature 1 is expected.
                     r.pe().Put64(Rva(c.vtables[0]) - 8, kTestLoadAddress + l + 4);
                   }}));

TEST(BuildVtableCatalogue, AcceptsANameOf511Characters) {
  RttiImageBuilder rtti;
  // 4 + 505 + 2 gives 511 characters, the longest name accepted. The recorded class name is the
  // 505 in the middle.
  const std::string name = ".?AV" + std::string(505, 'x') + "@@";
  ASSERT_EQ(name.size(), 511u);
  rtti.AddClass(name, {}, 1);
  const Catalogued result(rtti.Build());
  ASSERT_EQ(result.catalogue.size(), 1u);
  EXPECT_EQ(result.catalogue[0].className, std::string(505, 'x'));
}

TEST(BuildVtableCatalogue, RejectsANameThatRunsToTheEndOfTheImage) {
  RttiImageBuilder rtti(0x1000);  // ".rdata" is the last page of the image
  const std::uint32_t end = rtti.rdataRva() + rtti.rdataSize();
  const std::uint32_t td = end - 32;  // the name fills the last 16 bytes, no zero
  // Written straight to the end of .rdata, not through Allocate. The pieces allocated below take
  // up less than 100 bytes at the section's start and so cannot overlap it.
  rtti.pe().Put64(td, kTestLoadAddress);
  rtti.pe().PutBytes(td + 16, ".?AVcTail@@abcde");
  rtti.Vtable(rtti.Locator(td, rtti.Hierarchy({td}), 0), 1);
  const Catalogued result(rtti.Build());
  // Confirms that the readable bytes stop right after the name. With anything readable behind it,
  // the test would no longer cover a name cut off by the end of the image.
  EXPECT_EQ(result.image.readableSize, end);
  EXPECT_THAT(result.catalogue, IsEmpty());
}

struct HierarchyCase {
  const char* what;
  std::function<void(RttiImageBuilder&, std::uint32_t hierarchy)> damage;
  // The base names expected to remain, in hierarchy order.
  std::vector<std::string> bases;
};

void PrintTo(const HierarchyCase& c, std::ostream* os) { *os << c.what; }

class HierarchyBases : public ::testing::TestWithParam<HierarchyCase> {};

TEST_P(HierarchyBases, KeepTheRecordWithTheBasesThatPassTheirChecks) {
  RttiImageBuilder rtti;
  // The hierarchy's count is 4: entry 0 is cChild and entries 1 to 3 are its bases. The cases
  // below rely on these indices.
  const auto cls = rtti.AddClass(".?AVcChild@@", {".?AVcFirst@@", ".?AVcSecond@@", ".?AVcThird@@"}, 2);
  GetParam().damage(rtti, cls.hierarchy);
  const Catalogued result(rtti.Build());
  ASSERT_EQ(result.catalogue.size(), 1u) << GetParam().what;
  EXPECT_EQ(result.catalogue[0].bases, GetParam().bases) << GetParam().what;
}

// Returns the RVA of entry i in the hierarchy's base array. The builder's pieces are read back
// from a fresh build, whose bytes are indexed by RVA. The array RVA at hierarchy + 12 must still
// be intact when this is called.
std::uint32_t ArrayEntry(RttiImageBuilder& r, std::uint32_t hierarchy, std::uint32_t i) {
  const std::vector<std::uint8_t> bytes = r.Build();
  std::uint32_t array;
  std::memcpy(&array, &bytes[hierarchy + 12], 4);
  return array + 4 * i;
}

INSTANTIATE_TEST_SUITE_P(
    Damage, HierarchyBases,
    ::testing::Values(
        HierarchyCase{"intact", [](auto&, std::uint32_t) {}, {"cFirst", "cSecond", "cThird"}},
        HierarchyCase{"more than 128 bases", [](auto& r, std::uint32_t h) { r.pe().Put32(h + 8, 129); }, {}},
        HierarchyCase{"the class alone", [](auto& r, std::uint32_t h) { r.pe().Put32(h + 8, 1); }, {}},
        HierarchyCase{"no entries", [](auto& r, std::uint32_t h) { r.pe().Put32(h + 8, 0); }, {}},
        HierarchyCase{"fewer entries listed", [](auto& r, std::uint32_t h) { r.pe().Put32(h + 8, 3); },
                      {"cFirst", "cSecond"}},
        HierarchyCase{"array out of range", [](auto& r, std::uint32_t h) { r.pe().Put32(h + 12, kOutside); }, {}},
        HierarchyCase{"array RVA 0", [](auto& r, std::uint32_t h) { r.pe().Put32(h + 12, 0); }, {}},
        HierarchyCase{"a base descriptor out of range",
                      [](auto& r, std::uint32_t h) { r.pe().Put32(ArrayEntry(r, h, 2), kOutside); },
                      {"cFirst", "cThird"}},
        HierarchyCase{"a base type descriptor rejected",
                      [](auto& r, std::uint32_t h) {
                        const std::vector<std::uint8_t> bytes = r.Build();
                        std::uint32_t descriptor;
                        std::memcpy(&descriptor, &bytes[ArrayEntry(r, h, 1)], 4);
                        // Entry 1 leads to the descriptor of cFirst, whose first field is the type
                        // descriptor RVA. Zero there makes this one base unusable while the array
                        // entry itself stays valid.
                        r.pe().Put32(descriptor, 0);
                      },
                      {"cSecond", "cThird"}}));

TEST(BuildVtableCatalogue, GivesAnInvalidHierarchyAnEmptyBaseList) {
  RttiImageBuilder rtti;
  const std::uint32_t td = rtti.TypeDescriptor(".?AVcLonely@@");
  // The type descriptor is good in both locators, so the class can still be named. One hierarchy
  // RVA is out of range and the other is 0, and neither may cost the record.
  rtti.Vtable(rtti.Locator(td, kOutside, 0), 1);
  rtti.Vtable(rtti.Locator(td, 0, 8), 1);
  const Catalogued result(rtti.Build());
  ASSERT_EQ(result.catalogue.size(), 2u);
  EXPECT_THAT(result.catalogue[0].bases, IsEmpty());
  EXPECT_THAT(result.catalogue[1].bases, IsEmpty());
}

TEST(BuildVtableCatalogue, CapsTheSlotCountAt1024) {
  // 0x8000 bytes of .text give 2048 cells, enough for 1100 distinct functions, and the 8800 bytes
  // of slots fit into 0x4000. The count therefore ends at the cap and not at a bad slot.
  RttiImageBuilder rtti(0x4000, 0x8000);
  rtti.AddClass(".?AVcHuge@@", {}, 1100);
  const Catalogued result(rtti.Build());
  ASSERT_EQ(result.catalogue.size(), 1u);
  EXPECT_EQ(result.catalogue[0].slotCount, 1024u);
}

TEST(BuildVtableCatalogue, StopsCountingAtTheFirstEntryThatIsNotAFunctionStart) {
  RttiImageBuilder rtti;
  const auto cls = rtti.AddClass(".?AVcShort@@", {}, 6);
  // Slots 0 to 3 are counted. Slot 5 still points at a function but is not reached, because
  // counting does not resume after a gap.
  rtti.pe().Put64(Rva(cls.vtables[0]) + 8 * 4, cls.vtables[0]);  // slot 4 points into .rdata
  const Catalogued result(rtti.Build());
  ASSERT_EQ(result.catalogue.size(), 1u);
  EXPECT_EQ(result.catalogue[0].slotCount, 4u);
}

TEST(BuildVtableCatalogue, StopsAtAFunctionTableRangeInterior) {
  RttiImageBuilder rtti;
  const auto cls = rtti.AddClass(".?AVcRanged@@", {}, 4);
  // One function range covering cells 0 and 1: slot 1 (cell 1) lies inside it.
  const std::uint32_t pdata = rtti.Allocate(12, 4);
  // An x64 function table entry is 12 bytes and begins with the RVAs of the function's start and
  // end. 32 bytes cover two 16-byte cells, so cell 1 is in code but is not a function start.
  rtti.pe().Put32(pdata, rtti.textRva());
  rtti.pe().Put32(pdata + 4, rtti.textRva() + 32);
  // Directory 3 is the PE exception directory, which locates the function table.
  rtti.pe().SetDirectory(3, pdata, 12);
  const Catalogued result(rtti.Build());
  ASSERT_EQ(result.catalogue.size(), 1u);
  EXPECT_EQ(result.catalogue[0].vtable, cls.vtables[0]);
  EXPECT_EQ(result.catalogue[0].slotCount, 1u);
}

TEST(BuildVtableCatalogue, StopsAtTheLastWholeEntryOfRdata) {
  RttiImageBuilder rtti(0x1000);
  const auto cls = rtti.AddClass(".?AVcEdge@@", {}, 1);
  const std::uint32_t locatorPointer = Rva(cls.vtables[0]) - 8;
  // The locator pointer is read back from a trial build so that the second vtable can use the same
  // locator.
  std::vector<std::uint8_t> probe = rtti.Build();
  std::uint64_t locatorAddress;
  std::memcpy(&locatorAddress, &probe[locatorPointer], 8);
  // Move the vtable to the last 3 entries of ".rdata": locator pointer + 2 slots.
  const std::uint32_t end = rtti.rdataRva() + rtti.rdataSize();
  // The first vtable stays where it was, so two records are expected. The new one has its slots at
  // end - 16 and end - 8, and counting must stop there without reading past the section.
  rtti.pe().Put64(end - 24, locatorAddress);
  rtti.pe().Put64(end - 16, rtti.Function(5));
  rtti.pe().Put64(end - 8, rtti.Function(6));
  const Catalogued result(rtti.Build());
  ASSERT_EQ(result.catalogue.size(), 2u);
  EXPECT_EQ(result.catalogue[1].vtable, kTestLoadAddress + end - 16);
  EXPECT_EQ(result.catalogue[1].slotCount, 2u);
}

// A class whose primary vtable gets some of its slots pointed at a registered
// block of thunks outside the image, as a feature that guards calls does.
class ThunkedVtable {
 public:
  // The block covers 8 * 64 = 512 bytes from this address, far from the image, so a slot pointing
  // here is no function of the image by itself.
  static constexpr std::uint64_t kFirstThunk = 0x7FF612340080;
  static constexpr std::uint64_t kThunkStride = 64;
  static constexpr std::uint32_t kThunks = 8;
  static constexpr std::uint32_t kSlots = 6;

  // Members are initialized in the order of their declaration, so untouched_ is built once the
  // class has been written and before a slot is changed.
  ThunkedVtable() : cls_(rtti_.AddClass(".?AVcLowLevelGraphicsSDL@hpl@@", {".?AViLowLevelGraphics@hpl@@"}, kSlots,
                                        {0, 16})),
                    untouched_(rtti_.Build()) {
    // Thunk i starts at firstThunk + 64 * i and its target is read from targets_ + 8 * i. The
    // registry is given the address of targets_ inside this object, so the object must stay where
    // it is while the registry is in use.
    EXPECT_TRUE(registry_.Register({.firstThunk = kFirstThunk, .thunkStride = kThunkStride, .count = kThunks,
                                    .firstTarget = reinterpret_cast<std::uint64_t>(targets_), .targetStride = 8}));
  }

  std::uint64_t Thunk(std::uint32_t i) const { return kFirstThunk + kThunkStride * i; }
  std::uint64_t& Target(std::uint32_t i) { return targets_[i]; }
  std::uint64_t Vtable() const { return cls_.vtables[0]; }
  // Reads the function from the build made before patching, so the result stays right after the
  // slot has been overwritten.
  std::uint64_t Original(std::uint32_t slot) const {
    std::uint64_t value;
    std::memcpy(&value, &untouched_[Rva(Vtable()) + 8 * slot], 8);
    return value;
  }
  void Put(std::uint32_t slot, std::uint64_t value) { rtti_.pe().Put64(Rva(Vtable()) + 8 * slot, value); }
  // The slot now calls the thunk, which forwards to the slot's function.
  void Route(std::uint32_t slot, std::uint32_t thunk) {
    // The target comes from the untouched bytes, so routing a slot a second time still forwards to
    // its function and not to an earlier thunk.
    targets_[thunk] = Original(slot);
    Put(slot, Thunk(thunk));
  }

  VtableCatalogue Untouched() const { return BuildVtableCatalogue(test_images::ParseTestImage(untouched_), registry_); }
  VtableCatalogue Patched() {
    // Kept in a member so that the parsed image has live bytes to point into.
    patched_ = rtti_.Build();
    return BuildVtableCatalogue(test_images::ParseTestImage(patched_), registry_);
  }

 private:
  RttiImageBuilder rtti_;
  RttiImageBuilder::ClassVtables cls_;
  std::vector<std::uint8_t> untouched_;
  std::vector<std::uint8_t> patched_;
  // Starts at zero, which is how a thunk without a target looks to the registry.
  std::uint64_t targets_[kThunks] = {};
  GeneratedThunkRegistry registry_;
};

struct ThunkSlotCase {
  const char* what;
  std::function<void(ThunkedVtable&)> patch;
  std::uint32_t slotCount;  // of the patched vtable
};

void PrintTo(const ThunkSlotCase& c, std::ostream* os) { *os << c.what; }

class ThunkedSlots : public ::testing::TestWithParam<ThunkSlotCase> {};

TEST_P(ThunkedSlots, CountAsTheFunctionsTheThunksForwardTo) {
  ThunkedVtable table;
  GetParam().patch(table);
  VtableCatalogue expected = table.Untouched();
  ASSERT_EQ(expected.size(), 2u);
  ASSERT_EQ(expected[0].vtable, table.Vtable());
  ASSERT_EQ(expected[0].slotCount, ThunkedVtable::kSlots);
  // Only this count may differ. The comparison of whole catalogues also covers the second vtable,
  // the names, the bases and the offsets.
  expected[0].slotCount = GetParam().slotCount;
  EXPECT_EQ(table.Patched(), expected) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Patches, ThunkedSlots,
    ::testing::Values(
        ThunkSlotCase{"every slot through a thunk",
                      [](ThunkedVtable& t) {
                        // Slot i uses thunk i + 1, so a mix-up of slot and thunk numbers would
                        // show.
                        for (std::uint32_t i = 0; i < ThunkedVtable::kSlots; ++i) t.Route(i, i + 1);
                      },
                      ThunkedVtable::kSlots},
        ThunkSlotCase{"the first slot through a thunk", [](ThunkedVtable& t) { t.Route(0, 5); }, ThunkedVtable::kSlots},
        ThunkSlotCase{"a thunk forwarding to another of ours",
                      [](ThunkedVtable& t) {
                        // Sets up the chain slot 2, thunk 0, thunk 1, function. Route first gives
                        // thunk 1 its target, then Put redirects the slot to thunk 0.
                        t.Route(2, 1);
                        t.Target(0) = t.Thunk(1);
                        t.Put(2, t.Thunk(0));
                      },
                      ThunkedVtable::kSlots},
        ThunkSlotCase{"an unregistered address outside the image",
                      [](ThunkedVtable& t) { t.Put(3, 0x7FF600000000); }, 3},
        ThunkSlotCase{"an address between two thunk entries",
                      [](ThunkedVtable& t) {
                        // Thunk 1 gets a valid target first, so the slot fails only because 64 +
                        // 16 = 80 is not a multiple of the stride.
                        t.Route(3, 1);
                        t.Put(3, t.Thunk(1) + 16);
                      },
                      3},
        ThunkSlotCase{"the entry after the block's last thunk",
                      [](ThunkedVtable& t) { t.Put(3, t.Thunk(ThunkedVtable::kThunks)); }, 3},
        ThunkSlotCase{"a thunk whose target is not set", [](ThunkedVtable& t) { t.Put(3, t.Thunk(2)); }, 3},
        ThunkSlotCase{"a thunk forwarding into data",
                      [](ThunkedVtable& t) {
                        t.Target(2) = t.Vtable();
                        t.Put(3, t.Thunk(2));
                      },
                      3},
        ThunkSlotCase{"two thunks forwarding to each other",
                      [](ThunkedVtable& t) {
                        // The targets form a loop that never reaches a function, so following them
                        // has to end by itself. The slot then counts as unresolved and slots 0 to
                        // 2 remain.
                        t.Target(0) = t.Thunk(1);
                        t.Target(1) = t.Thunk(0);
                        t.Put(3, t.Thunk(0));
                      },
                      3}));

TEST(BuildVtableCatalogue, IsEmptyWithoutRdata) {
  test_images::ImageBuilder pe;
  pe.AddSection(".text", 0x100, test_images::kCodeSection);
  // Has the same flags as .rdata in the other images but another name, so there is no .rdata to
  // scan.
  pe.AddSection(".data", 0x100, test_images::kReadOnlyData);
  const Catalogued result(pe.Build());
  EXPECT_THAT(result.catalogue, IsEmpty());
}

TEST(BuildVtableCatalogue, ReadsOnlyTheBytesItIsGiven) {
  RttiImageBuilder rtti(0x2000);
  rtti.AddClass(".?AVcEarly@@", {}, 1);
  // The gap alone is longer than the 0x1000 bytes of .rdata kept below, so cLate lies wholly
  // behind the cut.
  rtti.Allocate(0x1400, 8);
  rtti.AddClass(".?AVcLate@@", {}, 1);
  const std::vector<std::uint8_t> full = rtti.Build();
  // Cut the bytes in the middle of ".rdata": the late class is no longer visible.
  const std::vector<std::uint8_t> cut(full.begin(), full.begin() + rtti.rdataRva() + 0x1000);
  HostImage image;
  ASSERT_TRUE(ParseImageBytes(cut.data(), cut.size(), kTestLoadAddress, image));
  // The size stated by the image's headers is unchanged by the cut, so it cannot serve as the
  // limit for reading.
  EXPECT_EQ(image.imageSize, full.size());
  const VtableCatalogue catalogue = BuildVtableCatalogue(image);
  ASSERT_EQ(catalogue.size(), 1u);
  EXPECT_EQ(catalogue[0].className, "cEarly");
}

TEST(IsOrDerivesFrom, ComparesWholeNamesCaseSensitively) {
  VtableRecord record;
  record.className = "cLuxPlayer";
  record.bases = {"hpl::iUpdateable", "hpl::cEntity"};
  EXPECT_TRUE(IsOrDerivesFrom(record, "cLuxPlayer"));
  EXPECT_TRUE(IsOrDerivesFrom(record, "hpl::cEntity"));
  EXPECT_TRUE(IsOrDerivesFrom(record, "hpl::iUpdateable"));
  // The scope is part of the name, so the bare class name does not match hpl::cEntity.
  EXPECT_FALSE(IsOrDerivesFrom(record, "cEntity"));
  EXPECT_FALSE(IsOrDerivesFrom(record, "hpl::centity"));
  EXPECT_FALSE(IsOrDerivesFrom(record, "cLuxPlayerX"));
  EXPECT_FALSE(IsOrDerivesFrom(record, ""));
}

}  // namespace
}  // namespace tamrisk

/*
 * Checks CopyGlowList, which copies a renderer's glow list into a GlowCopy so that LookUpInCopy
 * can answer from the copy. FakeRenderer lays out the object with begin and end pointers to three
 * parallel arrays, and FakeLookup resolves entries to objects during copying. The copied header
 * keeps the renderer's bytes except for the array pointers, which lead into the copy itself.
 * GlowEntryCount and CanSplitEffects are checked on their own.
 */
#include "render/glow_copy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace tamrisk {
namespace {

uintptr_t AddressAt(const uint8_t* at) {
  uint64_t value;
  std::memcpy(&value, at, sizeof value);
  return static_cast<uintptr_t>(value);
}

// An effect renderer with a glow list of n entries: entry i holds the pointer
// 0x1000 * (i + 1) and the value i, so each entry is distinct; the parallel
// arrays hold a byte pattern per element; every other byte of the object is a
// pattern of its offset.
struct FakeRenderer {
  alignas(16) uint8_t bytes[640];
  std::vector<uint8_t> entries, wide, small;

  FakeRenderer(size_t n, size_t wideCount, size_t smallCount) {
    // 7 is odd, so the pattern repeats only after 256 bytes, and a header copied from a slightly
    // wrong offset does not match.
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    entries.resize(n * kGlowEntryBytes);
    for (size_t i = 0; i < n; ++i) {
      const uint64_t pointer = 0x1000 * (i + 1);
      const uint32_t value = static_cast<uint32_t>(i);
      std::memcpy(entries.data() + i * kGlowEntryBytes, &pointer, 8);
      std::memcpy(entries.data() + i * kGlowEntryBytes + 8, &value, 4);
    }
    wide.resize(wideCount * kGlowWideBytes);
    for (size_t i = 0; i < wide.size(); ++i) wide[i] = static_cast<uint8_t>(i + 1);
    small.resize(smallCount * kGlowSmallBytes);
    for (size_t i = 0; i < small.size(); ++i) small[i] = static_cast<uint8_t>(0xFF - i);
    // Done once the arrays have their final size, because resizing could move their storage. The
    // object stores addresses of its own vectors' data, so a copied FakeRenderer would still point
    // at the first one's.
    SetArray(336, entries);
    SetArray(352, wide);
    SetArray(384, small);
  }

  void SetArray(size_t beginAt, const std::vector<uint8_t>& array) {
    SetPointers(beginAt, array.data(), array.data() + array.size());
  }
  void SetPointers(size_t beginAt, const uint8_t* begin, const uint8_t* end) {
    const uint64_t b = reinterpret_cast<uintptr_t>(begin), e = reinterpret_cast<uintptr_t>(end);
    std::memcpy(bytes + beginAt, &b, 8);
    std::memcpy(bytes + beginAt + 8, &e, 8);
  }
};

// Resolves an entry to the object at index (its value) of an array, and counts the calls.
struct FakeLookup {
  // One more than the maximum, so that the last value of a list one entry too long would still
  // index inside the array. Just the addresses are used, so the ints stay uninitialized.
  int objects[kGlowMaxEntries + 1];
  int calls = 0;
  static void* Resolve(void* context, const uint8_t* entry) {
    auto* lookup = static_cast<FakeLookup*>(context);
    ++lookup->calls;
    uint32_t value;
    std::memcpy(&value, entry + 8, 4);
    return value % 3 == 2 ? nullptr : &lookup->objects[value];  // some entries resolve to nothing
  }
};

bool IsPointerSlot(size_t offset) {
  for (size_t at :
       {kGlowEntriesBeginAt, kGlowEntriesEndAt, kGlowWideBeginAt, kGlowWideEndAt, kGlowSmallBeginAt, kGlowSmallEndAt})
    if (offset >= at && offset < at + 8) return true;
  return false;
}

// Holds leftovers of an earlier job, so the tests see that job and count are overwritten even when
// nothing is copied.
std::unique_ptr<GlowCopy> StaleCopy() {
  auto copy = std::make_unique<GlowCopy>();
  copy->job = 99;
  copy->count = 5;
  return copy;
}

TEST(GlowCopy, EntryCountFromTheListPointers) {
  FakeRenderer renderer(3, 3, 3);
  EXPECT_EQ(GlowEntryCount(renderer.bytes), 3u);
  // Must give 0 and not a huge count from an unsigned difference.
  renderer.SetPointers(336, renderer.entries.data() + 12, renderer.entries.data());  // end before begin
  EXPECT_EQ(GlowEntryCount(renderer.bytes), 0u);
  renderer.SetPointers(336, renderer.entries.data(), renderer.entries.data());
  EXPECT_EQ(GlowEntryCount(renderer.bytes), 0u);
  renderer.SetPointers(336, renderer.entries.data(), renderer.entries.data() + 35);  // a partial entry is not counted
  EXPECT_EQ(GlowEntryCount(renderer.bytes), 2u);
}

TEST(GlowCopy, CopiesUpTo64EntriesWithAHeaderPointingAtTheCopy) {
  for (size_t n : {size_t{1}, size_t{7}, kGlowMaxEntries}) {
    SCOPED_TRACE(n);
    FakeRenderer renderer(n, n + 2, n);  // a longer parallel array is fine
    FakeLookup lookup;
    auto copy = StaleCopy();
    ASSERT_EQ(CopyGlowList(renderer.bytes, 42, FakeLookup::Resolve, &lookup, *copy), GlowCopyResult::kCopied);
    EXPECT_EQ(copy->job, 42u);
    EXPECT_EQ(copy->count, n);

    EXPECT_EQ(std::memcmp(copy->entries, renderer.entries.data(), n * kGlowEntryBytes), 0);
    EXPECT_EQ(std::memcmp(copy->wide, renderer.wide.data(), n * kGlowWideBytes), 0);
    EXPECT_EQ(std::memcmp(copy->small, renderer.small.data(), n * kGlowSmallBytes), 0);

    // The header holds addresses inside *copy, so it is valid only while the copy stays where it
    // is.
    const uint8_t* h = copy->header;
    EXPECT_EQ(AddressAt(h + 0), reinterpret_cast<uintptr_t>(copy->entries));
    EXPECT_EQ(AddressAt(h + 8), reinterpret_cast<uintptr_t>(copy->entries + n * kGlowEntryBytes));
    EXPECT_EQ(AddressAt(h + 16), reinterpret_cast<uintptr_t>(copy->wide));
    // The end follows the entry count and not the source array: with n = 7 the renderer has 9 wide
    // elements and the copy's range covers 7.
    EXPECT_EQ(AddressAt(h + 24), reinterpret_cast<uintptr_t>(copy->wide + n * kGlowWideBytes));
    EXPECT_EQ(AddressAt(h + 48), reinterpret_cast<uintptr_t>(copy->small));
    EXPECT_EQ(AddressAt(h + 56), reinterpret_cast<uintptr_t>(copy->small + n * kGlowSmallBytes));
    for (size_t i = 0; i < kGlowHeaderBytes; ++i) {
      if (IsPointerSlot(i)) continue;
      ASSERT_EQ(h[i], renderer.bytes[kGlowListOffset + i]) << "header byte " << i;
    }
    // The header starts at the renderer's +336, and 336 + 248 = 584.
    EXPECT_EQ(std::memcmp(h + 248, renderer.bytes + 584, 8), 0);  // the field at +584

    EXPECT_EQ(lookup.calls, static_cast<int>(n));
    for (size_t i = 0; i < n; ++i)
      EXPECT_EQ(copy->objects[i], i % 3 == 2 ? nullptr : &lookup.objects[i]) << "entry " << i;
  }
}

TEST(GlowCopy, EmptyOrUncopiableListsLeaveNoEntries) {
  struct Case {
    const char* name;
    size_t entries, wide, small;
    GlowCopyResult expected;
  };
  // An empty entry list gives kEmpty whatever the other arrays hold. Otherwise 65 entries are one
  // too many, and a parallel array shorter than the entries fails, since some entry would have no
  // matching element.
  const Case cases[] = {
      {"no entries", 0, 0, 0, GlowCopyResult::kEmpty},
      {"no entries, arrays not empty", 0, 4, 4, GlowCopyResult::kEmpty},
      {"65 entries", 65, 65, 65, GlowCopyResult::kFailed},
      {"16-byte array one short", 5, 4, 5, GlowCopyResult::kFailed},
      {"4-byte array one short", 5, 5, 4, GlowCopyResult::kFailed},
      {"both arrays empty", 5, 0, 0, GlowCopyResult::kFailed},
  };
  for (const Case& c : cases) {
    FakeRenderer renderer(c.entries, c.wide, c.small);
    FakeLookup lookup;
    auto copy = StaleCopy();
    EXPECT_EQ(CopyGlowList(renderer.bytes, 7, FakeLookup::Resolve, &lookup, *copy), c.expected) << c.name;
    // The job number is stored even when nothing is copied, and a count of 0 replaces the stale 5,
    // so the old entries do not pass for the new job's. The lookup is not called in these cases.
    EXPECT_EQ(copy->job, 7u) << c.name;
    EXPECT_EQ(copy->count, 0u) << c.name;
    EXPECT_EQ(lookup.calls, 0) << c.name;
  }
}

TEST(GlowCopy, WithoutALookupEntriesResolveToNothing) {
  FakeRenderer renderer(2, 2, 2);
  auto copy = std::make_unique<GlowCopy>();
  // Set to something non-null first, so the nulls below must have been written by CopyGlowList.
  copy->objects[0] = copy->objects[1] = copy.get();
  ASSERT_EQ(CopyGlowList(renderer.bytes, 1, nullptr, nullptr, *copy), GlowCopyResult::kCopied);
  EXPECT_EQ(copy->objects[0], nullptr);
  EXPECT_EQ(copy->objects[1], nullptr);
}

TEST(GlowCopy, LookUpMatchesPointerAndValue) {
  FakeRenderer renderer(4, 4, 4);
  FakeLookup lookup;
  auto copy = std::make_unique<GlowCopy>();
  ASSERT_EQ(CopyGlowList(renderer.bytes, 1, FakeLookup::Resolve, &lookup, *copy), GlowCopyResult::kCopied);

  // Builds a key in the entry layout, pointer at 0 and value at 8. The returned vector lives until
  // the end of the full expression, long enough for the call that takes its data().
  const auto entry = [](uint64_t pointer, uint32_t value) {
    std::vector<uint8_t> bytes(kGlowEntryBytes);
    std::memcpy(bytes.data(), &pointer, 8);
    std::memcpy(bytes.data() + 8, &value, 4);
    return bytes;
  };
  // Entry i was built with pointer 0x1000 * (i + 1), so 0x1000 goes with 0 and 0x4000 with 3. A
  // null answer does not tell a missing entry from one that resolved to nothing.
  EXPECT_EQ(LookUpInCopy(*copy, entry(0x1000, 0).data()), &lookup.objects[0]);
  EXPECT_EQ(LookUpInCopy(*copy, entry(0x4000, 3).data()), &lookup.objects[3]);
  EXPECT_EQ(LookUpInCopy(*copy, entry(0x3000, 2).data()), nullptr);  // found, resolved to nothing
  EXPECT_EQ(LookUpInCopy(*copy, entry(0x1000, 1).data()), nullptr);  // same pointer, other value
  EXPECT_EQ(LookUpInCopy(*copy, entry(0x2000, 0).data()), nullptr);  // same value, other pointer
  EXPECT_EQ(LookUpInCopy(*copy, entry(0x5000, 4).data()), nullptr);  // not in the list

  // An entry of an earlier, longer copy is gone once the copy is smaller.
  FakeRenderer shorter(2, 2, 2);
  ASSERT_EQ(CopyGlowList(shorter.bytes, 2, FakeLookup::Resolve, &lookup, *copy), GlowCopyResult::kCopied);
  EXPECT_EQ(LookUpInCopy(*copy, entry(0x4000, 3).data()), nullptr);
  // And all of them once the list was empty.
  FakeRenderer empty(0, 0, 0);
  ASSERT_EQ(CopyGlowList(empty.bytes, 3, FakeLookup::Resolve, &lookup, *copy), GlowCopyResult::kEmpty);
  EXPECT_EQ(LookUpInCopy(*copy, entry(0x1000, 0).data()), nullptr);
}

TEST(GlowCopy, CanSplitEffects) {
  struct Case {
    bool patch, captured;
    size_t entries;
    bool lookup, expected;
  };
  // Patch and captured must both be true and entries at most 64. A lookup matters once there are
  // entries: 0 entries without one pass, 1 entry without one does not.
  const Case cases[] = {
      {true, true, 0, false, true},   {true, true, 0, true, true},   {true, true, 1, true, true},
      {true, true, 64, true, true},   {true, true, 65, true, false}, {true, true, 1, false, false},
      {false, true, 0, true, false},  {true, false, 0, true, false}, {false, false, 0, true, false},
      {true, false, 10, true, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CanSplitEffects(c.patch, c.captured, c.entries, c.lookup), c.expected)
        << c.patch << c.captured << " " << c.entries << " " << c.lookup;
}

}  // namespace
}  // namespace tamrisk

/*
 * Checks that GuardedRead and GuardedWrite copy valid memory and return false, without ending the
 * process, when a page cannot be accessed. TwoPages supplies a readable, writable page directly
 * followed by one with the protection under test, so a copy can be aimed at either page or across
 * the border. Null pointers and released memory are covered as well.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/guarded_memory.h"

namespace tamrisk {
namespace {

constexpr std::size_t kPage = 4096;

// Two committed pages; the second gets the protection under test.
class TwoPages {
 public:
  explicit TwoPages(DWORD secondPageProtection) {
    base_ = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, 2 * kPage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (base_ == nullptr) return;
    // Filled while both pages are still writable; after the protection change, writing to the
    // second would fault.
    for (std::size_t i = 0; i < 2 * kPage; ++i) base_[i] = static_cast<std::uint8_t>(i * 7);
    DWORD old = 0;
    VirtualProtect(base_ + kPage, kPage, secondPageProtection, &old);
  }
  ~TwoPages() {
    // MEM_RELEASE needs the original base address and a size of 0, and frees both pages together.
    if (base_ != nullptr) VirtualFree(base_, 0, MEM_RELEASE);
  }
  std::uint8_t* first() const { return base_; }
  std::uint8_t* second() const { return base_ + kPage; }

 private:
  std::uint8_t* base_ = nullptr;
};

TEST(GuardedRead, CopiesValidMemory) {
  for (std::size_t size : {0u, 1u, 4u, 8u, 12u, 100u, 4096u}) {
    // The extra byte is a marker for writes past the count, and it keeps the buffers non-empty for
    // size 0, which must succeed.
    std::vector<std::uint8_t> source(size + 1), destination(size + 1, 0xEE);
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i + 3);
    ASSERT_TRUE(GuardedRead(source.data(), destination.data(), size)) << size;
    EXPECT_EQ(std::memcmp(source.data(), destination.data(), size), 0) << size;
    EXPECT_EQ(destination[size], 0xEE) << "wrote past the count, size " << size;
  }
}

TEST(GuardedRead, RefusesNull) {
  std::uint64_t destination = 5;
  EXPECT_FALSE(GuardedRead(nullptr, &destination, 8));
  // The refusal must come before anything is written.
  EXPECT_EQ(destination, 5u);
}

TEST(GuardedRead, FailsCleanlyOnInaccessiblePages) {
  TwoPages pages(PAGE_NOACCESS);
  ASSERT_NE(pages.first(), nullptr);
  std::uint64_t destination = 0;
  EXPECT_FALSE(GuardedRead(pages.second(), &destination, 8));
  EXPECT_FALSE(GuardedRead(pages.second() + 100, &destination, 1));

  // A copy that crosses into the inaccessible page leaves the first part written.
  std::uint8_t partial[16] = {};
  EXPECT_FALSE(GuardedRead(pages.second() - 8, partial, sizeof(partial)));
  // Of the 16 bytes, 8 lie in the first page and must arrive; the rest must stay zero. The source
  // is compared only up to the border, because reading further here would fault.
  EXPECT_EQ(std::memcmp(partial, pages.second() - 8, 8), 0);
  EXPECT_EQ(partial[8], 0);
}

TEST(GuardedRead, FailsCleanlyOnFreedMemory) {
  void* page = VirtualAlloc(nullptr, kPage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(VirtualFree(page, 0, MEM_RELEASE));
  std::uint32_t destination = 0;
  EXPECT_FALSE(GuardedRead(page, &destination, 4));
}

TEST(GuardedRead, SurvivesManyFaultsInARow) {
  TwoPages pages(PAGE_NOACCESS);
  ASSERT_NE(pages.first(), nullptr);
  int failures = 0;
  for (int i = 0; i < 2000; ++i) {
    std::uint64_t value = 0;
    // i % 512 steps through all 8-byte positions of a page; the last starts at 4088 and ends
    // exactly at 4096.
    failures += GuardedRead(pages.second() + (i % 512) * 8, &value, 8) ? 0 : 1;
    // A good read after each fault shows that the failure left nothing behind that disturbs the
    // next call.
    ASSERT_TRUE(GuardedRead(pages.first() + (i % 512) * 8, &value, 8));
  }
  EXPECT_EQ(failures, 2000);
}

TEST(GuardedWrite, WritesValidMemory) {
  std::uint8_t target[12] = {};
  const std::uint8_t source[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  ASSERT_TRUE(GuardedWrite(target, source, sizeof(source)));
  EXPECT_EQ(std::memcmp(target, source, sizeof(source)), 0);
  EXPECT_FALSE(GuardedWrite(nullptr, source, 4));
}

struct WriteCase {
  const char* what;
  DWORD protection;
};

// Lets GoogleTest show the case's description instead of the raw bytes of the struct.
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.what; }

class GuardedWriteProtected : public ::testing::TestWithParam<WriteCase> {};

TEST_P(GuardedWriteProtected, FailsCleanlyAndLeavesThePageAlone) {
  TwoPages pages(GetParam().protection);
  ASSERT_NE(pages.first(), nullptr);
  const std::uint64_t value = 0xABCDEF;
  EXPECT_FALSE(GuardedWrite(pages.second() + 64, &value, sizeof(value))) << GetParam().what;
  // The same write one page lower succeeds, so the refusal comes from the protection and not from
  // the arguments.
  EXPECT_TRUE(GuardedWrite(pages.first() + 64, &value, sizeof(value)));
  std::uint64_t check = 0;
  std::memcpy(&check, pages.first() + 64, 8);
  EXPECT_EQ(check, value);
}

// A read-only page can be read but not written, so checking readability alone would not be enough.
INSTANTIATE_TEST_SUITE_P(Protections, GuardedWriteProtected,
                         ::testing::Values(WriteCase{"no access", PAGE_NOACCESS},
                                           WriteCase{"read only", PAGE_READONLY}));

}  // namespace
}  // namespace tamrisk

// The installer layer over the hook engine, and the code checks on real memory regions.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

#include "core/wide_text.h"
#include "host/code_check.h"
#include "host/hook_installer.h"
#include "tests/hookengine/code_buffer_win.h"

namespace tamrisk {
namespace {

using test::CodeBuffer;
using test::Concat;
using test::Rel32;

TEST(HookInstaller, InitTwiceSucceeds) {
  std::wstring reason;
  EXPECT_TRUE(HookInit(reason));
  // The engine itself reports a repeated initialisation as an error status; the installer has to
  // treat it as success and leave the reason empty.
  EXPECT_TRUE(HookInit(reason));
  EXPECT_TRUE(reason.empty());
}

TEST(HookInstaller, CreateFailureNamesTheHookAndStatus) {
  std::wstring reason;
  ASSERT_TRUE(HookInit(reason));
  // Valid instructions in non-executable static data, which makes the engine refuse the target
  // with a predictable status.
  alignas(16) static uint8_t data[16] = {0x90, 0x90, 0x90, 0x90, 0x90, 0xC3};
  void* trampoline = nullptr;
  EXPECT_FALSE(CreateHook(data, data, &trampoline, L"cScene::RenderAll", reason));
  // The text joins the engine call, the caller's name for the hook and the status name, so a log
  // line alone identifies the failed hook.
  EXPECT_EQ(reason, L"MH_CreateHook(cScene::RenderAll) failed: MH_ERROR_NOT_EXECUTABLE");
}

using IntFn = int (*)(int);
IntFn g_chained_original;
int ChainedDetour(int x) { return g_chained_original(x) + 1000; }

// The chained case end to end: the check recognises another mod's jump, the
// hook goes in front of it, and enabling all hooks makes both run.
TEST(HookInstaller, ChecksCreatesAndEnablesInFrontOfAnotherMod) {
  std::wstring reason;
  ASSERT_TRUE(HookInit(reason));
  CodeBuffer buffer;
  ASSERT_TRUE(buffer.ok());
  uint8_t* f = buffer.Code();
  const std::vector<uint8_t> original = {0xB8, 0x05, 0x00, 0x00, 0x00, 0x01, 0xC8, 0xC3};
  // The -1 entries match any byte, here the mov's immediate. The fixed bytes around it identify
  // the function.
  const CodePattern pattern = {0xB8, -1, -1, -1, -1, 0x01, 0xC8, 0xC3};
  CodeBuffer::Write(f, original);
  EXPECT_EQ(CheckPatched(f, pattern, 5), kCodeOriginal);

  uint8_t* mod = buffer.Code();  // mov eax, 5 then back into the function, plus one
  // Returning 6 where the original loads 5 makes the other mod's part visible in the result: 6 + 1
  // = 7 instead of 6.
  CodeBuffer::Write(mod, Concat({{0xB8, 0x06, 0x00, 0x00, 0x00, 0xE9}, Rel32(mod + 5, 5, f + 5)}));
  CodeBuffer::Write(f, Concat({{0xE9}, Rel32(f, 5, mod)}));
  // The jump fills the first 5 bytes, and the untouched add and ret behind it still match the
  // pattern, which is what makes the function recognisable.
  const int check = CheckPatched(f, pattern, 5);
  EXPECT_EQ(check, kCodeChainable);
  EXPECT_EQ(HookOriginName(check), L"already hooked by another mod (chained)");

  ASSERT_TRUE(CreateHook(f, reinterpret_cast<void*>(&ChainedDetour), reinterpret_cast<void**>(&g_chained_original),
                         L"chained", reason))
      << WideToUtf8(reason);
  EXPECT_EQ(reinterpret_cast<IntFn>(f)(1), 7) << "not live before EnableAllHooks";
  ASSERT_TRUE(EnableAllHooks(reason)) << WideToUtf8(reason);
  // 6 + 1 + 1000 = 1007. A result of 1006 would mean that our hook had bypassed the other mod.
  EXPECT_EQ(reinterpret_cast<IntFn>(f)(1), 1007);
}

// Two adjacent regions: a readable-writable page followed by a read-only page.
class AdjacentRegions : public ::testing::Test {
 protected:
  void SetUp() override {
    // Three pages are reserved but only two get committed, so the third gives the tests an address
    // that is reserved without memory behind it.
    base_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, 3 * kPage, MEM_RESERVE, PAGE_NOACCESS));
    ASSERT_NE(base_, nullptr);
    ASSERT_NE(VirtualAlloc(base_, kPage, MEM_COMMIT, PAGE_READWRITE), nullptr);
    std::memset(base_, 0x90, kPage);
    // Committed as writable so that it can be filled, and made read-only only afterwards.
    ASSERT_NE(VirtualAlloc(base_ + kPage, kPage, MEM_COMMIT, PAGE_READWRITE), nullptr);
    std::memset(base_ + kPage, 0x90, kPage);
    DWORD old = 0;
    ASSERT_TRUE(VirtualProtect(base_ + kPage, kPage, PAGE_READONLY, &old));
  }
  void TearDown() override {
    // MEM_RELEASE needs the original base address and a size of 0. The null check covers a failed
    // reservation, since TearDown runs even after SetUp fails.
    if (base_ != nullptr) VirtualFree(base_, 0, MEM_RELEASE);
  }
  static constexpr size_t kPage = 4096;
  uint8_t* base_ = nullptr;
};

TEST_F(AdjacentRegions, PatternCrossingIntoTheNextRegionIsRefused) {
  const CodePattern nops(8, 0x90);
  EXPECT_TRUE(MatchCode(base_ + kPage - 8, nops)) << "ends exactly at the region's end";
  // Four bytes lie on each side and all of them are 0x90, so the refusal is due to the region
  // boundary and not to the contents.
  EXPECT_FALSE(MatchCode(base_ + kPage - 4, nops)) << "runs into the read-only region";
  EXPECT_EQ(CheckPatched(base_ + kPage - 4, nops, 5), kCodeMismatch);
  EXPECT_TRUE(MatchCode(base_ + kPage, nops)) << "read-only is readable";
  EXPECT_FALSE(MatchCode(base_ + 2 * kPage, nops)) << "reserved, not committed";
}

TEST_F(AdjacentRegions, IsReadableRefusesNoAccessAndGuardPages) {
  DWORD old = 0;
  ASSERT_TRUE(VirtualProtect(base_, kPage, PAGE_NOACCESS, &old));
  EXPECT_FALSE(IsReadable(base_, 1));
  // The base protection is still read-write, so the guard flag has to be looked at separately.
  // Touching such a page raises an exception and clears the flag.
  ASSERT_TRUE(VirtualProtect(base_, kPage, PAGE_READWRITE | PAGE_GUARD, &old));
  EXPECT_FALSE(IsReadable(base_, 1));
  ASSERT_TRUE(VirtualProtect(base_, kPage, PAGE_EXECUTE_READ, &old));
  EXPECT_TRUE(IsReadable(base_, kPage));
  // The extra byte is readable on its own but belongs to the next region, so the range as a whole
  // is refused.
  EXPECT_FALSE(IsReadable(base_, kPage + 1));
}

TEST(CodeChecks, WildcardsAndCheckPatchedCasesOnLiveCode) {
  CodeBuffer buffer;
  ASSERT_TRUE(buffer.ok());
  uint8_t* f = buffer.Code();
  // sub rsp, 0x28; mov rax, [rip+x]; test rax, rax
  const std::vector<uint8_t> code = {0x48, 0x83, 0xEC, 0x28, 0x48, 0x8B, 0x05, 0x10, 0x20, 0x30, 0x40, 0x48, 0x85, 0xC0};
  const CodePattern pattern = {0x48, 0x83, 0xEC, 0x28, 0x48, 0x8B, 0x05, -1, -1, -1, -1, 0x48, 0x85, 0xC0};
  CodeBuffer::Write(f, code);
  EXPECT_TRUE(MatchCode(f, pattern));
  EXPECT_EQ(CheckPatched(f, pattern, 11), kCodeOriginal);
  // The displacement bytes 10 20 30 40 read as little-endian 0x40302010 and count from the next
  // instruction at f + 11. Only the address is computed; nothing is read from it.
  EXPECT_EQ(Rel32Target(f + 7, f + 11), reinterpret_cast<uintptr_t>(f + 11) + 0x40302010);

  CodeBuffer::Write(f, {0xE9, 0x00, 0x00, 0x00, 0x00});
  EXPECT_FALSE(MatchCode(f, pattern));
  EXPECT_EQ(CheckPatched(f, pattern, 11), kCodeChainable);
  // With 4 replaceable bytes, the jump's last byte (0x00) falls into the part that must still
  // match, where the pattern wants 0x48.
  EXPECT_EQ(CheckPatched(f, pattern, 4), kCodeMismatch);
  // Allowing the whole pattern to be replaced leaves no bytes that could identify the function.
  EXPECT_EQ(CheckPatched(f, pattern, pattern.size()), kCodeMismatch);
  CodeBuffer::Write(f, {0xFF, 0x25, 0x00, 0x00, 0x00, 0x00});
  // The tail from offset 11 is intact here too, yet this indirect jump does not count as chainable
  // as the 0xE9 form does.
  EXPECT_EQ(CheckPatched(f, pattern, 11), kCodeMismatch);
}

}  // namespace
}  // namespace tamrisk

/*
 * Checks which x86-64 byte sequences IsDeletingDestructor takes for a deleting destructor. Body,
 * WithPrologue and Thunk build machine code as byte vectors, FakeCode maps them at made-up
 * addresses, and its Check passes a read callback that serves those bytes or refuses. The cases
 * cover the accepted instructions, the 96-byte scan limit, thunks that jump to the real body, and
 * code that stops being readable partway.
 */
#include "render/deleting_destructor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace tamrisk {
namespace {

// Code at fixed addresses; only the bytes of a region up to its readable end
// can be read, as at the end of a committed page.
struct FakeCode {
  struct Region {
    uint64_t address;
    std::vector<uint8_t> bytes;
    size_t readable;
  };
  std::vector<Region> regions;
  // The largest length asked for in one Read, recorded before the lookup so that refused requests
  // count too.
  size_t longestRead = 0;

  void Add(uint64_t address, std::vector<uint8_t> bytes, size_t readable = SIZE_MAX) {
    // Taken before bytes is moved from: the initializer's elements are evaluated left to right, so
    // the vector would already be empty when the clamp needs its size.
    const size_t size = bytes.size();
    regions.push_back({address, std::move(bytes), readable < size ? readable : size});
  }

  // A request that runs past the readable end copies nothing and returns false. With 20 readable
  // bytes, asking for 96 at the start fails while asking for 20 succeeds.
  static bool Read(uint64_t address, uint8_t* out, size_t length, void* context) {
    auto* code = static_cast<FakeCode*>(context);
    if (length > code->longestRead) code->longestRead = length;
    for (const Region& region : code->regions) {
      // The first test keeps the unsigned subtraction from wrapping. An address equal to the
      // readable end passes here, and the length check below then refuses it.
      if (address < region.address || address - region.address > region.readable) continue;
      const size_t offset = address - region.address;
      if (length > region.readable - offset) return false;
      std::memcpy(out, region.bytes.data() + offset, length);
      return true;
    }
    return false;
  }

  bool Check(uint64_t address) { return IsDeletingDestructor(address, Read, this); }
};

constexpr uint64_t kCode = 0x140010000;

// int3 filler (CC) with the given bytes at offset.
std::vector<uint8_t> Body(size_t offset, std::vector<uint8_t> pattern, size_t size = 128) {
  std::vector<uint8_t> bytes(size, 0xCC);
  std::copy(pattern.begin(), pattern.end(), bytes.begin() + static_cast<ptrdiff_t>(offset));
  return bytes;
}

// A typical scalar deleting destructor's opening: mov [rsp+10h], rbx; push rdi; sub rsp, 20h; mov rbx, rcx
const std::vector<uint8_t> kPrologue = {0x48, 0x89, 0x5C, 0x24, 0x10, 0x57, 0x48, 0x83, 0xEC, 0x20, 0x48, 0x8B, 0xD9};

// The prologue is 13 bytes, so the tail starts at offset 13. It contains 8B D9, also a register
// move, but D9 & C7 is C1 and not C2, so a match has to come from the tail.
std::vector<uint8_t> WithPrologue(std::vector<uint8_t> tail) {
  std::vector<uint8_t> bytes = kPrologue;
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

TEST(DeletingDestructor, PatternsInTheFirst96Bytes) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool expected;
  };
  // After 8B, the next byte masked with C7 must be C2: mod 11 with edx as source, whatever the
  // destination. FA & C7 is C2, while 42 & C7 is 42. D2 fits the mask too but copies edx to
  // itself, so false is expected. Three bytes at 93 end on byte 95, the last that counts; at 94
  // they need byte 96.
  const Case cases[] = {
      {"test dl, 1", Body(0, WithPrologue({0xF6, 0xC2, 0x01})), true},
      {"test dl, 2 is not the flag", Body(0, WithPrologue({0xF6, 0xC2, 0x02})), false},
      {"mov eax, edx", Body(0, WithPrologue({0x8B, 0xC2})), true},
      {"mov ebx, edx (DA & C7 = C2)", Body(0, WithPrologue({0x8B, 0xDA})), true},
      {"mov edi, edx", Body(0, WithPrologue({0x8B, 0xFA})), true},
      {"mov edx, edx alone", Body(0, WithPrologue({0x8B, 0xD2})), false},
      {"mov eax, ecx", Body(0, WithPrologue({0x8B, 0xC1})), false},
      {"mov eax, [rdx] (mod 00)", Body(0, WithPrologue({0x8B, 0x02})), false},
      {"mov eax, [rdx+8] (mod 01)", Body(0, WithPrologue({0x8B, 0x42, 0x08})), false},
      {"mov edx, eax the other way (89 C2)", Body(0, WithPrologue({0x89, 0xC2})), false},
      {"a prologue alone", Body(0, kPrologue), false},
      // Accepted as bytes: the prefix is not decoded.
      {"REX.R: mov r8d, edx", Body(0, WithPrologue({0x44, 0x8B, 0xC2})), true},
      {"REX.B: mov eax, r10d", Body(0, WithPrologue({0x41, 0x8B, 0xC2})), true},
      {"REX.W: mov rax, rdx", Body(0, WithPrologue({0x48, 0x8B, 0xC2})), true},
      {"test dl, 1 ending at byte 95", Body(93, {0xF6, 0xC2, 0x01}), true},
      {"test dl, 1 crossing byte 96", Body(94, {0xF6, 0xC2, 0x01}), false},
      {"mov eax, edx ending at byte 95", Body(94, {0x8B, 0xC2}), true},
      {"mov eax, edx crossing byte 96", Body(95, {0x8B, 0xC2}), false},
      {"test dl, 1 beyond 96 bytes", Body(100, {0xF6, 0xC2, 0x01}), false},
  };
  for (const Case& c : cases) {
    FakeCode code;
    code.Add(kCode, c.bytes);
    EXPECT_EQ(code.Check(kCode), c.expected) << c.name;
    EXPECT_LE(code.longestRead, kDestructorScanBytes) << c.name;
  }
}

// sub rcx, imm; jmp rel32 to the body. rel32 counts from the end of the jump.
std::vector<uint8_t> Thunk(bool imm32, uint64_t at, uint64_t target) {
  // The sub takes 7 bytes with an imm32 and 4 with an imm8, which makes the whole thunk 12 or 9
  // bytes.
  std::vector<uint8_t> bytes = imm32 ? std::vector<uint8_t>{0x48, 0x81, 0xE9, 0x10, 0x01, 0x00, 0x00}
                                     : std::vector<uint8_t>{0x48, 0x83, 0xE9, 0x10};
  // The unsigned difference wraps for a target behind, and the signed casts turn it into a
  // negative displacement. For an imm8 thunk, a target 0x4000 ahead gives 0x4000 - 9 = 0x3FF7, and
  // one 0x4000 behind gives -0x4009.
  const int32_t rel = static_cast<int32_t>(static_cast<int64_t>(target - (at + bytes.size() + 5)));
  bytes.push_back(0xE9);
  uint8_t raw[4];
  std::memcpy(raw, &rel, 4);
  bytes.insert(bytes.end(), raw, raw + 4);
  bytes.resize(128, 0xCC);
  return bytes;
}

TEST(DeletingDestructor, AdjustorThunksAreFollowedOnce) {
  constexpr uint64_t kThunk = kCode;
  constexpr uint64_t kAfter = kCode + 0x4000;
  constexpr uint64_t kBefore = kCode - 0x4000;  // a negative displacement
  const std::vector<uint8_t> passing = Body(0, WithPrologue({0xF6, 0xC2, 0x01}));
  const std::vector<uint8_t> failing = Body(0, kPrologue);
  struct Case {
    const char* name;
    bool imm32;
    uint64_t target;
    std::vector<uint8_t> targetBytes;  // empty: nothing mapped there
    bool expected;
  };
  const Case cases[] = {
      {"imm8 to a destructor ahead", false, kAfter, passing, true},
      {"imm32 to a destructor ahead", true, kAfter, passing, true},
      {"imm8 to a destructor behind", false, kBefore, passing, true},
      {"imm32 to a destructor behind", true, kBefore, passing, true},
      {"imm8 to something else", false, kAfter, failing, false},
      {"imm32 to something else", true, kAfter, failing, false},
      {"imm8 to unreadable code", false, kAfter, {}, false},
      {"imm32 to unreadable code", true, kAfter, {}, false},
      {"a second thunk is not followed", false, kAfter, Thunk(false, kAfter, kAfter + 0x1000), false},
  };
  for (const Case& c : cases) {
    FakeCode code;
    code.Add(kThunk, Thunk(c.imm32, kThunk, c.target));
    if (!c.targetBytes.empty()) code.Add(c.target, c.targetBytes);
    // Mapped and passing by itself, so the last case's false comes from the second jump not being
    // taken and not from an unreadable target.
    code.Add(kAfter + 0x1000, passing);  // the second thunk's target
    EXPECT_EQ(code.Check(kThunk), c.expected) << c.name;
  }
}

TEST(DeletingDestructor, TheThunkItselfIsNotScannedAsTheBody) {
  // The thunk's own bytes plus a pattern after its jump would pass if the
  // thunk's bytes were scanned instead of the target's.
  FakeCode code;
  std::vector<uint8_t> thunk = Thunk(false, kCode, kCode + 0x4000);
  // Index 9 is the first byte after the 4-byte sub and the 5-byte jump.
  thunk[9] = 0xF6;
  thunk[10] = 0xC2;
  thunk[11] = 0x01;
  code.Add(kCode, thunk);
  code.Add(kCode + 0x4000, Body(0, kPrologue));
  EXPECT_FALSE(code.Check(kCode));
}

TEST(DeletingDestructor, ReadsOnlyWhatTheReaderAllows) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    size_t readable;
    bool expected;
  };
  // At 17 the three bytes end on 19, the last of 20 readable; at 18 they need byte 20. With 95
  // readable, byte 95 of the pattern is missing. The imm32 thunk needs 12 bytes and gets 11.
  const Case cases[] = {
      {"pattern inside 20 readable bytes", Body(0, WithPrologue({0x8B, 0xC2})), 20, true},
      {"test dl, 1 in the last 3 readable bytes", Body(17, {0xF6, 0xC2, 0x01}), 20, true},
      {"pattern cut by the end of what is readable", Body(18, {0xF6, 0xC2, 0x01}), 20, false},
      {"pattern after what is readable", Body(30, {0xF6, 0xC2, 0x01}), 20, false},
      {"a single readable byte", Body(0, {0x8B, 0xC2}), 1, false},
      {"nothing readable", Body(0, {0xF6, 0xC2, 0x01}), 0, false},
      {"95 readable bytes", Body(93, {0xF6, 0xC2, 0x01}), 95, false},
      {"a thunk cut short is not followed", Thunk(true, kCode, kCode + 0x4000), 11, false},
  };
  for (const Case& c : cases) {
    FakeCode code;
    code.Add(kCode, c.bytes, c.readable);
    // A body that passes, so following the cut thunk would turn its result to true.
    code.Add(kCode + 0x4000, Body(0, {0xF6, 0xC2, 0x01}));
    EXPECT_EQ(code.Check(kCode), c.expected) << c.name;
  }
}

TEST(DeletingDestructor, AThunkNearAPageEndStillLeadsToItsTarget) {
  FakeCode code;
  code.Add(kCode, Thunk(false, kCode, kCode + 0x4000), 9);  // just the thunk
  code.Add(kCode + 0x4000, Body(0, WithPrologue({0x8B, 0xDA})), 40);
  EXPECT_TRUE(code.Check(kCode));
}

}  // namespace
}  // namespace tamrisk

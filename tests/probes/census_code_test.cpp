// The census's thunk block: its layout, where each thunk lies, and the bytes
// of the stub and of each thunk kind, compared with code assembled separately
// for the same addresses.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "probes/census_code.h"

namespace tamrisk {
namespace {

std::vector<std::uint8_t> Hex(const std::string& text) {
  std::vector<std::uint8_t> bytes;
  std::istringstream in(text);
  for (unsigned value; in >> std::hex >> value;) bytes.push_back(static_cast<std::uint8_t>(value));
  return bytes;
}

TEST(CensusLayout, RoundsEachPartToPages) {
  struct Case {
    std::uint32_t nv, ni, nw;
    std::uint64_t counters, targets, code;
  };
  // A slot takes 32 bytes in each of the two counter parts and 8 in the targets. Its thunk takes
  // 64 bytes for a vtable slot and 128 for an import or watched one, after 128 for the stub. For
  // 129 vtable slots, 129 x 32 = 4128 needs two pages of counters, and (129 + 2) x 64 = 8384 needs
  // three pages of code.
  const Case cases[] = {
      {2, 1, 1, 4096, 4096, 4096},
      {0, 0, 1, 4096, 4096, 4096},
      {62, 0, 0, 4096, 4096, 4096},    // (62 + 2) x 64 = 4096
      {63, 0, 0, 4096, 4096, 8192},
      {128, 0, 0, 4096, 4096, 12288},  // 128 x 32 = 4096
      {129, 0, 0, 8192, 4096, 12288},
      {0, 31, 0, 4096, 4096, 4096},    // (2 x 31 + 2) x 64 = 4096
      {0, 16, 16, 4096, 4096, 8192},
      {512, 0, 0, 16384, 4096, 36864},  // 512 x 8 = 4096
      {0, 0, 513, 20480, 8192, 69632},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nv << "/" << c.ni << "/" << c.nw);
    CensusLayout layout;
    ASSERT_TRUE(PlanCensusLayout(c.nv, c.ni, c.nw, layout));
    EXPECT_EQ(layout.counterSize, c.counters);
    EXPECT_EQ(layout.targetSize, c.targets);
    EXPECT_EQ(layout.codeSize, c.code);
    EXPECT_EQ(layout.total, 4096 + 2 * c.counters + c.targets + c.code);
    // The parts follow each other without gaps after one header page. With 129 vtable slots the
    // targets start at 4096 + 2 x 8192 = 20480 from the base and the code at 24576.
    const CensusAddresses at = CensusAddressesAt(layout, 0x20000000);
    EXPECT_EQ(at.header, 0x20000000u);
    EXPECT_EQ(at.mainCounters, 0x20000000u + 4096);
    EXPECT_EQ(at.otherCounters, at.mainCounters + c.counters);
    EXPECT_EQ(at.targets, at.otherCounters + c.counters);
    EXPECT_EQ(at.code, at.targets + c.targets);
  }
}

TEST(CensusLayout, RefusesABlockOfTwoGigabytesLessSixtyFourKilobytes) {
  CensusLayout layout;
  // 15789696 vtable slots make 0x7FFEE000 bytes, one more 0x7FFF0000.
  EXPECT_TRUE(PlanCensusLayout(15789696, 0, 0, layout));
  // That is 1 header page, 2 x 123357 pages of counters, 30840 of targets and 246715 of code, or
  // 524270 in all. One more slot opens a page in both counter parts, which brings the total to the
  // limit itself, and the limit is refused.
  EXPECT_EQ(layout.total, 0x7FFEE000u);
  EXPECT_FALSE(PlanCensusLayout(15789697, 0, 0, layout));
  EXPECT_EQ(layout.vcalls, 15789696u);  // left as it was
  EXPECT_TRUE(PlanCensusLayout(0, 10737024, 0, layout));
  EXPECT_FALSE(PlanCensusLayout(0, 5368512, 5368513, layout));
  EXPECT_FALSE(PlanCensusLayout(UINT32_MAX, UINT32_MAX, UINT32_MAX, layout));
}

TEST(CensusLayout, PlacesVtableThunksThenImportAndWatchedThunks) {
  struct Case {
    std::uint32_t nv, ni, nw, slot;
    std::uint64_t offset;
    CensusThunkKind kind;
  };
  // Slots number the vtable thunks first, then the imports, then the watched ones. Slot 102 of
  // 100/3/2 lies after the stub's 128 bytes, 100 x 64 bytes of vtable thunks and two imports of
  // 128, at 6784.
  const Case cases[] = {
      {2, 1, 1, 0, 128, CensusThunkKind::kVcall},   {2, 1, 1, 1, 192, CensusThunkKind::kVcall},
      {2, 1, 1, 2, 256, CensusThunkKind::kImport},  {2, 1, 1, 3, 384, CensusThunkKind::kWatched},
      {0, 2, 0, 0, 128, CensusThunkKind::kImport},  {0, 2, 0, 1, 256, CensusThunkKind::kImport},
      {0, 0, 2, 1, 256, CensusThunkKind::kWatched}, {100, 3, 2, 99, 128 + 64 * 99, CensusThunkKind::kVcall},
      {100, 3, 2, 102, 128 + 6400 + 256, CensusThunkKind::kImport},
      {100, 3, 2, 103, 128 + 6400 + 384, CensusThunkKind::kWatched},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nv << "/" << c.ni << "/" << c.nw << " slot " << c.slot);
    CensusLayout layout;
    ASSERT_TRUE(PlanCensusLayout(c.nv, c.ni, c.nw, layout));
    EXPECT_EQ(layout.ThunkOffset(c.slot), c.offset);
    EXPECT_EQ(ThunkKindOf(layout, c.slot), c.kind);
  }
  // The last thunk's cell ends inside the code part.
  CensusLayout layout;
  // 31 imports fill one page exactly: the last starts at 128 + 30 x 128 = 3968 and ends at 4096,
  // so no rounding can hide a missing cell.
  ASSERT_TRUE(PlanCensusLayout(0, 31, 0, layout));
  EXPECT_EQ(layout.ThunkOffset(30) + 128, layout.codeSize);
}

// Assembled with GNU as for header 0x10000000, main counters 0x10001000,
// other counters 0x10002000, targets 0x10003000, code 0x10004000; two vtable
// slots, one import, one watched slot.
const char* const kStub =
    "51 52 41 50 41 51 41 52 48 83 EC 60 F3 0F 7F 44 24 20 F3 0F 7F 4C 24 30 F3 0F 7F 54 24 40 F3 0F "
    "7F 5C 24 50 49 89 C9 44 89 D1 48 8B 94 24 88 00 00 00 41 89 C0 FF 15 CD BF FF FF F3 0F 6F 44 24 "
    "20 F3 0F 6F 4C 24 30 F3 0F 6F 54 24 40 F3 0F 6F 5C 24 50 48 83 C4 60 41 5A 41 59 41 58 5A 59 4C "
    "8D 1D 9A EF FF FF 43 FF 24 D3";
const char* const kVcall0 =
    "4C 8D 15 79 CF FF FF 0F B6 05 72 BF FF FF 83 E0 07 65 44 8B 1C 25 48 00 00 00 44 3B 1D 63 BF FF "
    "FF 74 07 49 81 C2 00 10 00 00 41 FF 04 82 FF 25 4C EF FF FF";
const char* const kVcall1 =
    "4C 8D 15 59 CF FF FF 0F B6 05 32 BF FF FF 83 E0 07 65 44 8B 1C 25 48 00 00 00 44 3B 1D 23 BF FF "
    "FF 74 07 49 81 C2 00 10 00 00 41 FF 04 82 FF 25 14 EF FF FF";
const char* const kImport2 =
    "4C 8D 15 39 CF FF FF 0F B6 05 F2 BE FF FF 83 E0 07 65 44 8B 1C 25 48 00 00 00 44 3B 1D E3 BE FF "
    "FF 75 0F 41 FF 04 82 83 F8 05 72 14 FF 25 DE EE FF FF 49 81 C2 00 10 00 00 41 FF 04 82 83 C8 08 "
    "41 BA 02 00 00 00 E9 B5 FE FF FF";
const char* const kWatched3 =
    "4C 8D 15 D9 CE FF FF 0F B6 05 72 BE FF FF 83 E0 07 65 44 8B 1C 25 48 00 00 00 44 3B 1D 63 BE FF "
    "FF 75 06 41 FF 04 82 EB 0E 49 81 C2 00 10 00 00 41 FF 04 82 83 C8 08 41 BA 03 00 00 00 E9 3E FE "
    "FF FF";

TEST(CensusCode, WritesTheStubAndEachThunkKindByteForByte) {
  CensusLayout layout;
  ASSERT_TRUE(PlanCensusLayout(2, 1, 1, layout));
  const CensusAddresses at = CensusAddressesAt(layout, 0x10000000);
  // The reference bytes hold displacements for this exact placement, so a changed layout has to
  // stop the test here before it shows up as puzzling byte differences.
  ASSERT_EQ(at.code, 0x10004000u);
  std::vector<std::uint8_t> code(layout.codeSize, 0);
  ASSERT_TRUE(WriteCensusCode(code.data(), layout, at));

  struct Cell {
    const char* name;
    std::uint64_t offset;
    const char* bytes;
    std::uint64_t length;
  };
  const Cell cells[] = {{"stub", 0, kStub, kCensusStubLength},
                        {"vcall 0", 128, kVcall0, kCensusVcallThunkLength},
                        {"vcall 1", 192, kVcall1, kCensusVcallThunkLength},
                        {"import 2", 256, kImport2, kCensusImportThunkLength},
                        {"watched 3", 384, kWatched3, kCensusWatchedThunkLength}};
  // On x86 0xCC is the breakpoint instruction, so a jump that strays between the thunks traps. The
  // code buffer started as zeros, so these fill bytes must have been written by WriteCensusCode,
  // and comparing the complete part also catches a write beyond a cell's length.
  std::vector<std::uint8_t> expected(layout.codeSize, 0xCC);
  for (const Cell& cell : cells) {
    const std::vector<std::uint8_t> bytes = Hex(cell.bytes);
    EXPECT_EQ(bytes.size(), cell.length) << cell.name;
    std::memcpy(expected.data() + cell.offset, bytes.data(), bytes.size());
  }
  for (std::size_t i = 0; i < code.size(); ++i) {
    ASSERT_EQ(code[i], expected[i]) << "byte " << i;
  }
}

// rel32 operands count from the end of their instruction, wherever the thunk runs.
TEST(CensusCode, DisplacementsFollowTheThunksPlace) {
  CensusLayout layout;
  ASSERT_TRUE(PlanCensusLayout(2, 1, 1, layout));
  const CensusAddresses at = CensusAddressesAt(layout, 0x10000000);
  // The thunk is encoded into a local buffer for an address elsewhere, so its displacements must
  // come from the address passed in and not from where the bytes are written.
  const std::uint64_t place = at.code + 0x12340;
  std::uint8_t cell[128];
  ASSERT_EQ(EncodeCensusThunk(CensusThunkKind::kImport, cell, place, 2, at), kCensusImportThunkLength);
  const auto operand = [&](std::uint64_t at) {
    std::int32_t value = 0;
    std::memcpy(&value, cell + at, 4);
    return value;
  };
  struct Operand {
    std::uint64_t at, end, target;
  };
  // Each row gives where the operand starts, where its instruction ends and what it must reach.
  // Slot 2 has its counters at 2 x 32 = 64 and its target word at 2 x 8 = 16; the header holds the
  // phase first and the main thread 4 bytes later.
  const Operand operands[] = {
      {3, 7, at.mainCounters + 64},   // lea r10
      {10, 14, at.header},            // movzx eax, phase
      {29, 33, at.header + 4},        // cmp r11d, main thread
      {46, 50, at.targets + 16},      // jmp [target]
      {71, 75, at.code},              // jmp stub
  };
  for (const Operand& o : operands) {
    SCOPED_TRACE(o.at);
    EXPECT_EQ(place + o.end + static_cast<std::int64_t>(operand(o.at)), o.target);
  }
  std::uint32_t otherMinusMain = 0, slot = 0;
  std::memcpy(&otherMinusMain, cell + 53, 4);
  std::memcpy(&slot, cell + 66, 4);
  EXPECT_EQ(otherMinusMain, at.otherCounters - at.mainCounters);
  EXPECT_EQ(slot, 2u);
}

TEST(CensusCode, RefusesDisplacementsBeyondTwoGigabytes) {
  CensusLayout layout;
  ASSERT_TRUE(PlanCensusLayout(2, 1, 1, layout));
  CensusAddresses at = CensusAddressesAt(layout, 0x10000000);
  std::uint8_t cell[128];
  // 0x290000000 is 0x280000000, or 10 GiB, past the block's base, far outside a signed 32-bit
  // displacement; a length of 0 is the refusal.
  EXPECT_EQ(EncodeCensusThunk(CensusThunkKind::kVcall, cell, 0x290000000, 0, at), 0u);
  EXPECT_EQ(EncodeCensusStub(cell, 0x290000000, at), 0u);
  // The thunk's place is in reach again below, so the distance between the counter parts is what
  // fails: 0x80000000 is one more than the largest signed 32-bit value and would be sign-extended
  // to a negative number.
  at.otherCounters = at.mainCounters + 0x80000000ull;  // add r10, imm32 cannot reach
  EXPECT_EQ(EncodeCensusThunk(CensusThunkKind::kImport, cell, at.code + 256, 2, at), 0u);
}

// The registry of generated thunks sees through every thunk of both groups to
// its target word, and through nothing else.
TEST(CensusCode, RegistersBothGroupsWithTheirTargetWords) {
  CensusLayout layout;
  ASSERT_TRUE(PlanCensusLayout(3, 2, 2, layout));
  // The registry reads the target words, so this block needs real memory. The vector need not
  // start on a page boundary, hence the spare page and the rounding up: with 4096-byte pages,
  // 0x1010 becomes 0x2000.
  std::vector<std::uint8_t> memory(layout.total + kCensusPage);
  const std::uint64_t base = (reinterpret_cast<std::uint64_t>(memory.data()) + kCensusPage - 1) & ~(kCensusPage - 1);
  const CensusAddresses at = CensusAddressesAt(layout, base);
  GeneratedThunkBlock groups[2];
  // Thunks of one stride make one group, so imports and watched slots share the second. Its
  // targets start 3 x 8 = 24 bytes in, after the words of the three vtable slots.
  ASSERT_EQ(CensusThunkGroups(layout, at, groups), 2);
  EXPECT_EQ(groups[0].firstThunk, at.code + 128);
  EXPECT_EQ(groups[0].thunkStride, 64u);
  EXPECT_EQ(groups[0].count, 3u);
  EXPECT_EQ(groups[0].firstTarget, at.targets);
  EXPECT_EQ(groups[1].firstThunk, at.code + 128 + 3 * 64);
  EXPECT_EQ(groups[1].thunkStride, 128u);
  EXPECT_EQ(groups[1].count, 4u);
  EXPECT_EQ(groups[1].firstTarget, at.targets + 24);

  GeneratedThunkRegistry registry;
  for (const GeneratedThunkBlock& group : groups) ASSERT_TRUE(registry.Register(group));
  auto* targets = reinterpret_cast<std::uint64_t*>(at.targets);
  // The words are filled in after registration, so the registry has to read them when asked;
  // values kept from registration would be zeros.
  for (std::uint32_t slot = 0; slot < 7; ++slot) targets[slot] = 0x140001000 + 0x10 * slot;
  for (std::uint32_t slot = 0; slot < 7; ++slot) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(registry.FinalTarget(at.code + layout.ThunkOffset(slot)), 0x140001000 + 0x10 * slot);
  }
  EXPECT_EQ(registry.FinalTarget(at.code), at.code);  // the stub is no thunk
  // This address is the middle of the first import thunk, and the next one lies just past the last
  // thunk; both come back unchanged because neither is the start of a thunk.
  EXPECT_EQ(registry.FinalTarget(at.code + 128 + 3 * 64 + 64), at.code + 128 + 3 * 64 + 64);
  EXPECT_EQ(registry.FinalTarget(at.code + layout.ThunkOffset(6) + 128), at.code + layout.ThunkOffset(6) + 128);
}

TEST(CensusCode, LeavesEmptyGroupsOut) {
  struct Case {
    std::uint32_t nv, ni, nw;
    int groups;
    std::uint64_t firstStride;
  };
  // Without vtable slots the wide group moves to index 0, and without slots at all the plan still
  // succeeds but gives no group.
  const Case cases[] = {{4, 0, 0, 1, 64}, {0, 2, 0, 1, 128}, {0, 0, 3, 1, 128}, {0, 0, 0, 0, 0}};
  for (const Case& c : cases) {
    CensusLayout layout;
    ASSERT_TRUE(PlanCensusLayout(c.nv, c.ni, c.nw, layout));
    GeneratedThunkBlock groups[2];
    ASSERT_EQ(CensusThunkGroups(layout, CensusAddressesAt(layout, 0x10000000), groups), c.groups);
    if (c.groups > 0) {
      EXPECT_EQ(groups[0].thunkStride, c.firstStride);
      EXPECT_EQ(groups[0].count, c.nv + c.ni + c.nw);
      EXPECT_EQ(groups[0].firstThunk, 0x10000000 + layout.CodeOffset() + 128);
    }
  }
}

}  // namespace
}  // namespace tamrisk

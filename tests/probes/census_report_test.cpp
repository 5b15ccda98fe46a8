// The census's report texts, as whole gold text: a window's rows and lines
// (counters wrapping past 2^32 included), the slots file and the callers
// file; and the patching of GLEW's variables.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "probes/census_glew.h"
#include "probes/census_report.h"

namespace tamrisk {
namespace {

// A comma, quote, tab or line end inside a name would break the row into wrong fields, so each
// becomes a space. A slash turns into a backslash.
TEST(CensusReport, NamesAreMadeSafeForCsv) {
  struct Case {
    const char* name;
    const char* safe;
  };
  const Case cases[] = {
      {"hpl::cScene", "hpl::cScene"},
      {"cMap<a,b>", "cMap<a b>"},
      {"a\tb\nc\rd\"e", "a b c d e"},
      {"path/to/x", "path\\to\\x"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(CsvSafeName(c.name), c.safe);
}

// The name starts after the last separator of either kind, so a path that mixes them works and one
// that ends in a separator gives an empty name. Each wide character outside ASCII becomes one "?".
TEST(CensusReport, ModuleNamesAreTheFileNameInAscii) {
  struct Case {
    const wchar_t* path;
    const char* name;
  };
  const Case cases[] = {
      {L"C:\\Games\\Amnesia\\amnesiathebunker.exe", "amnesiathebunker.exe"},
      {L"Z:/usr/lib/wine/x86_64-windows/kernel32.dll", "kernel32.dll"},
      {L"C:\\mods/mixed\\caf\u00e9\u4e2d.dll", "caf??.dll"},
      {L"plain.dll", "plain.dll"},
      {L"C:\\dir\\", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ModuleFileName(c.path), c.name);
}

// The fields are kind, index, offset, vtable, target and name. The samples cover a target outside
// the image, a name that needs cleaning, a GLEW pointer not yet set and a kind without a name.
std::vector<CensusSlot> SampleSlots() {
  return {
      {kCensusVcall, 3, 0, 0x140500000, 0x140012340, "hpl::cScene"},
      {kCensusVcall, 0, 16, 0x140501000, 0x7FF800001000, "cFoo<a,b>/x"},
      {kCensusGl, 0, 0, 0, 0x7FF812340000, "glClear"},
      {kCensusGlew, 0, 0, 0, 0, "__glewBindBuffer"},
      {7, 0, 0, 0, 0x140000000, "odd"},
  };
}

TEST(CensusReport, SlotsFileListsEverySlot) {
  // Addresses and RVAs are in hexadecimal, offset and index in decimal. A target outside the image
  // gets the RVA 0, as in row 1; row 4 also shows 0, but because its target is the image base
  // itself.
  EXPECT_EQ(CensusSlotsText(SampleSlots(), 0x140000000, 0x1000000),
            "slot,kind,vtable_rva,offset,index,target_rva,target,name\n"
            "0,vcall,500000,0,3,12340,140012340,hpl::cScene\n"
            "1,vcall,501000,16,0,0,7ff800001000,cFoo<a b>\\x\n"
            "2,gl,0,0,0,0,7ff812340000,glClear\n"
            "3,glew,0,0,0,0,0,__glewBindBuffer\n"
            "4,?,0,0,0,0,140000000,odd\n");
}

TEST(CensusReport, CallersFileNamesSlotPhaseThreadAndModule) {
  // Kept on the heap because the table is large: one key below starts at entry 15785.
  auto table = std::make_unique<CallerTable>();
  // The second argument is the phase word: 13 is phase 5 on another thread (8 + 5) and 12 is phase
  // 4 there. The same slot, word and address recorded twice become one row with the count 2.
  table->Record(0, 2, 0x140001234);
  table->Record(2, 13, 0x7FF812349999);
  table->Record(0, 2, 0x140001234);
  // Slot 9 lies past the five samples and its address is in no known module, so slot name and
  // module both become "?" and the RVA 0.
  table->Record(9, 12, 0x50000);
  std::vector<std::uint64_t> asked;
  const CallerModuleOf moduleOf = [&asked](std::uint64_t address) -> CallerModule {
    asked.push_back(address);
    if (address >= 0x140000000 && address < 0x141000000) return {"amnesiathebunker.exe", 0x140000000};
    if (address >= 0x7FF812340000 && address < 0x7FF812400000) return {"opengl32.dll", 0x7FF812340000};
    return {};
  };
  // Table order: the keys start at entries 2287, 3726 and 15785.
  EXPECT_EQ(CensusCallersText(*table, SampleSlots(), moduleOf),
            "slot,name,phase,thread,module,caller_rva,caller,count\n"
            "2,glClear,render,other,opengl32.dll,9999,7ff812349999,1\n"
            "9,?,draw,other,?,0,50000,1\n"
            "0,hpl::cScene,tick,main,amnesiathebunker.exe,1234,140001234,2\n");
  // The module is looked up once for each row, not for each of the four recorded calls.
  EXPECT_EQ(asked.size(), 3u);
}

// Four slots: vcall, gl, sdl, vcall; 8 main and 8 other counters each.
class CensusWindowTest : public ::testing::Test {
 protected:
  // The order gives the phase numbers, which are also the column order within a row: eight main
  // counters, then eight for other threads.
  enum { kOutside, kEngine, kTick, kVariable, kDraw, kRender, kCallback, kPresent };
  std::uint32_t& Main(int slot, int phase) { return main_[slot * 8 + phase]; }
  std::uint32_t& Other(int slot, int phase) { return other_[slot * 8 + phase]; }
  // Hands over running totals, not the calls of one window. counts_ remembers the totals of the
  // previous Close, and the rows show the differences.
  CensusWindowText Close(const CensusWindowInput& input) { return counts_.Close(input, main_, other_); }

  std::uint32_t main_[32] = {};
  std::uint32_t other_[32] = {};
  CensusWindowCounts counts_{{kCensusVcall, kCensusGl, kCensusSdl, kCensusVcall}};
};

TEST_F(CensusWindowTest, WritesRowsForSlotsWithCallsAndTheTwoLines) {
  Main(0, kTick) = 4294967200u;
  Main(0, kRender) = 300;
  Other(0, kRender) = 70;
  Main(1, kRender) = 1000;
  Other(1, kOutside) = 5;
  Main(2, kDraw) = 3;
  Main(2, kPresent) = 100;
  // 4294967200 / 60 rounds to 71582787. In render, 300 / 100 gives 3 and the 70 calls off the main
  // thread give 0.7, shown as +1. The GL line adds up the GL and SDL slots, while the active
  // counts cover vtable slots alone, so render shows 1.
  const CensusWindowText first = Close({.window = 1, .elapsedSeconds = 5.0, .frames = 100, .ticks = 60,
                                        .glewPatched = 2, .glewPointers = 3, .glewInitCalls = 1,
                                        .callerOverflow = 4});
  EXPECT_EQ(first.rows,
            "1,5.000,0,0,0,4294967200,0,0,300,0,0,0,0,0,0,0,70,0,0\n"
            "1,5.000,1,0,0,0,0,0,1000,0,0,5,0,0,0,0,0,0,0\n"
            "1,5.000,2,0,0,0,0,3,0,0,100,0,0,0,0,0,0,0,0\n");
  EXPECT_EQ(first.activeLine,
            "  census active vtable slots: outside 0 engine 0 tick 1 variable 0 draw 0 render 1 callback 0 present 0"
            " | vcalls per tick 71582787 (+0 off main), per frame in render 3 (+1)");
  EXPECT_EQ(first.glLine,
            "  census GL calls per frame (main/other): outside 0.0/0.1 draw 0.0/0.0 render 10.0/0.0 present 1.0/0.0"
            " | GLEW pointers 2/3 patched, glewInit calls 1, caller overflow 4");

  // The tick counter passes 2^32: 0xFFFFFFA0 to 0x20 is 128 calls.
  Main(0, kTick) = 0x20;
  Other(3, kEngine) = 7;
  // Frames and ticks are zero here, so there is nothing to divide by: the vcall rates read 0 and
  // the GL line leaves out its phases. Counters that stayed put, like slot 0's render 300, give 0.
  const CensusWindowText second = Close({.window = 2, .elapsedSeconds = 10.5});
  EXPECT_EQ(second.rows,
            "2,10.500,0,0,0,128,0,0,0,0,0,0,0,0,0,0,0,0,0\n"
            "2,10.500,3,0,0,0,0,0,0,0,0,0,7,0,0,0,0,0,0\n");
  EXPECT_EQ(second.activeLine,
            "  census active vtable slots: outside 0 engine 1 tick 1 variable 0 draw 0 render 0 callback 0 present 0"
            " | vcalls per tick 0 (+0 off main), per frame in render 0 (+0)");
  EXPECT_EQ(second.glLine,
            "  census GL calls per frame (main/other): | GLEW pointers 0/0 patched, glewInit calls 0, caller overflow 0");

  // No counter has moved since the last window, so no slot gets a row.
  const CensusWindowText quiet = Close({.window = 3, .elapsedSeconds = 15.0, .frames = 10, .ticks = 10});
  EXPECT_EQ(quiet.rows, "");
}

TEST_F(CensusWindowTest, EveryCounterWrapsOnItsOwn) {
  for (int p = 0; p < 8; ++p) {
    Main(1, p) = 0xFFFFFFFFu - p;
    Other(1, p) = 0xFFFFFFF0u;
  }
  Close({.window = 1});
  for (int p = 0; p < 8; ++p) {
    // 0xFFFFFFFF - p plus p + 1 is exactly 2^32, so each main counter lands on 0 and its
    // difference is p + 1. The others go from 0xFFFFFFF0 to 0x10, which is 32 calls.
    Main(1, p) += static_cast<std::uint32_t>(p + 1);  // wraps to 0 .. 0 + p
    Other(1, p) += 0x20;
  }
  EXPECT_EQ(Close({.window = 2, .elapsedSeconds = 1.25}).rows,
            "2,1.250,1,1,2,3,4,5,6,7,8,32,32,32,32,32,32,32,32\n");
}

TEST_F(CensusWindowTest, TheSlotsFileIsDueFirstAndWhenGlewPointersChange) {
  // Each question changes what the next one answers, so the order counts: the first is due even
  // with 0 patched, a repeated number is not, and a new number is due again.
  const std::pair<std::uint32_t, bool> sequence[] = {{0, true}, {0, false}, {2, true}, {2, false}, {3, true}};
  for (const auto& [patched, due] : sequence) EXPECT_EQ(counts_.SlotsFileDue(patched), due) << patched;
}

class CensusGlew : public ::testing::Test {
 protected:
  // Refuses one address, so the tests can include a variable that can't be read without touching
  // bad memory.
  static bool Read(std::uint64_t address, std::uint64_t& value) {
    if (address == kUnreadable) return false;
    value = *reinterpret_cast<const std::uint64_t*>(address);
    return true;
  }
  void SetUp() override {
    // One vtable slot, four imports and no watched slots: the imports have the slot numbers 1 to
    // 4, and targets_ and slots_ need five entries.
    ASSERT_TRUE(PlanCensusLayout(1, 4, 0, layout_));
    slots_.resize(5);
    target_ = {Read, &layout_, kCode, targets_, &slots_};
  }
  std::uint32_t Patch() {
    // Each variable is paired with its slot number. The last one can't be read and must be passed
    // over without being counted.
    const GlewVariable variables[] = {{Address(0), 1}, {Address(1), 2}, {Address(2), 3}, {kUnreadable, 4}};
    return PatchGlewVariables(variables, target_);
  }
  std::uint64_t Address(int i) { return reinterpret_cast<std::uint64_t>(&variables_[i]); }
  std::uint64_t Thunk(std::uint32_t slot) const { return kCode + layout_.ThunkOffset(slot); }

  // Nothing is mapped at this address. The tests only compare and store thunk addresses and never
  // call them.
  static constexpr std::uint64_t kCode = 0x10004000;
  static constexpr std::uint64_t kUnreadable = 0x10;
  CensusLayout layout_;
  std::uint64_t targets_[5] = {};
  std::vector<CensusSlot> slots_;
  GlewPatchTarget target_;
  std::uint64_t variables_[3] = {};
};

TEST_F(CensusGlew, PointsSetVariablesAtTheirThunks) {
  variables_[0] = 0x7FF800001000;
  // Taking such a value as a function would make a thunk's target lie in the census's own code.
  variables_[2] = kCode + 300;  // already into the census's code
  EXPECT_EQ(Patch(), 1u);
  EXPECT_EQ(variables_[0], Thunk(1));
  EXPECT_EQ(targets_[1], 0x7FF800001000u);
  EXPECT_EQ(slots_[1].target, 0x7FF800001000u);
  EXPECT_EQ(variables_[1], 0u);  // not set yet: left alone
  EXPECT_EQ(targets_[2], 0u);
  EXPECT_EQ(variables_[2], kCode + 300);
  EXPECT_EQ(targets_[3], 0u);

  // The first variable now holds its own thunk. Patching it again would make the thunk jump to
  // itself, so the saved target must stay as it was.
  EXPECT_EQ(Patch(), 0u);  // nothing new
  EXPECT_EQ(targets_[1], 0x7FF800001000u);

  // GLEW initialised again: fresh pointers in both variables.
  variables_[0] = 0x7FF800003000;
  variables_[1] = 0x7FF800002000;
  EXPECT_EQ(Patch(), 2u);
  EXPECT_EQ(variables_[0], Thunk(1));
  EXPECT_EQ(variables_[1], Thunk(2));
  EXPECT_EQ(targets_[1], 0x7FF800003000u);
  EXPECT_EQ(targets_[2], 0x7FF800002000u);
  EXPECT_EQ(slots_[2].target, 0x7FF800002000u);
}

// The code's range includes its first byte and excludes its end, so one byte before the start and
// the address right at the end both count as functions to patch.
TEST_F(CensusGlew, AValueJustPastTheCodeIsAFunction) {
  variables_[0] = kCode + layout_.codeSize;
  variables_[1] = kCode - 1;
  EXPECT_EQ(Patch(), 2u);
  EXPECT_EQ(targets_[1], kCode + layout_.codeSize);
  EXPECT_EQ(targets_[2], kCode - 1);
}

}  // namespace
}  // namespace tamrisk

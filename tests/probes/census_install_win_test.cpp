// The census installed into a small game image laid out in this process at
// the usual load address: classes with vtables whose functions are real code,
// OpenGL, SDL and GLEW imports, and GLEW variables that a fake glewInit fills.
// Calls through the patched slots reach their functions and are counted; a
// catalogue built afterwards equals the one before.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/wide_text.h"
#include "host/generated_thunks.h"
#include "host/main_thread.h"
#include "host/rtti_catalogue.h"
#include "probes/census.h"
#include "tests/host/rtti_builder.h"
#include "tests/host/register_probe_win.h"

namespace tamrisk {
namespace {
using test_images::kTestLoadAddress;

// GLEW exports its entry points as pointer variables, so the image's import table holds the
// addresses of these two, not of functions. The suite sets the first before the census is
// installed and leaves the second zero.
std::uint64_t g_glewVariables[2] = {};
// The two functions differ in their arithmetic so that a result tells which one ran: 14 gives 15
// here and 42 from GlewFunctionB.
__attribute__((noinline)) std::uint64_t GlewFunctionA(std::uint64_t x) { return x + 1; }
__attribute__((noinline)) std::uint64_t GlewFunctionB(std::uint64_t x) { return x * 3; }
// Writes raw function addresses over both variables, which drops any thunk addresses they held.
// The odd return value lets a test see that the census hands the result back unchanged.
std::uint32_t FakeGlewInit() {
  g_glewVariables[0] = reinterpret_cast<std::uint64_t>(&GlewFunctionA);
  g_glewVariables[1] = reinterpret_cast<std::uint64_t>(&GlewFunctionB);
  return 0x1234;
}

// The phase word is the phase, 0 to 7, with 8 added when the call came from a thread other than
// the main one.
struct WatchCall {
  std::uint32_t position;
  std::uint64_t object;
  std::uint32_t phaseWord;
};
// Filled without a lock on whichever thread makes the watched call. This works because Call joins
// its thread before it returns, so calls don't overlap.
std::vector<WatchCall> g_watchCalls;
void RecordWatch(std::uint32_t position, std::uint64_t object, std::uint32_t phaseWord) {
  g_watchCalls.push_back({position, object, phaseWord});
}

// The order of the names is the order of the address table's entries, and so the index that
// ImportEntry takes.
struct Import {
  const char* module;
  std::vector<std::string> names;
};

// Descriptors at the section's start, then per module its name, lookup and
// address tables and hint/name entries. Returns each module's address table RVA.
std::vector<std::uint32_t> AddImports(test_images::ImageBuilder& pe, std::uint32_t idata, const std::vector<Import>& modules) {
  // The first 0x200 bytes are kept for the 20-byte descriptors, which leaves room for 25 of them,
  // the zero one at the end included.
  std::uint32_t next = idata + 0x200;
  // Rounds each block up to 8 bytes for the 64-bit table entries. "OPENGL32.dll" with its zero
  // ends at offset 0x20D, so the lookup table starts at (0x20D + 7) & ~7 = 0x210.
  const auto take = [&next](std::uint32_t size) {
    const std::uint32_t at = (next + 7) & ~7u;
    next = at + size;
    return at;
  };
  std::vector<std::uint32_t> tables;
  for (std::size_t m = 0; m < modules.size(); ++m) {
    const std::uint32_t descriptor = idata + 20 * static_cast<std::uint32_t>(m);
    const std::uint32_t name = take(static_cast<std::uint32_t>(std::strlen(modules[m].module)) + 1);
    pe.PutText(name, modules[m].module);
    // One entry more than there are names, because a zero entry ends an import table; that entry
    // is reserved here but not written.
    const auto tableBytes = 8 * static_cast<std::uint32_t>(modules[m].names.size() + 1);
    const std::uint32_t lookup = take(tableBytes);
    const std::uint32_t address = take(tableBytes);
    for (std::size_t i = 0; i < modules[m].names.size(); ++i) {
      // Two bytes of hint, the name and its zero: glClear takes 2 + 7 + 1 = 10 bytes. The hint
      // itself is left unset.
      const std::uint32_t hint = take(2 + static_cast<std::uint32_t>(modules[m].names[i].size()) + 1);
      pe.PutText(hint + 2, modules[m].names[i]);
      // Both tables start out pointing at the names. SetUpTestSuite later overwrites the address
      // table alone, so the names stay reachable through the lookup table.
      pe.Put64(lookup + 8 * i, hint);
      pe.Put64(address + 8 * i, hint);
    }
    pe.Put32(descriptor, lookup);
    pe.Put32(descriptor + 12, name);
    pe.Put32(descriptor + 16, address);
    tables.push_back(address);
  }
  // Directory 1 is the import directory. Its size counts the closing zero descriptor, so three
  // modules give 80 bytes.
  pe.SetDirectory(1, idata, 20 * static_cast<std::uint32_t>(modules.size() + 1));
  return tables;
}

// A file that can't be opened gives an empty string, so a missing report shows up in the caller's
// checks.
std::string ReadFile(const std::wstring& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The census is installed once for the whole suite, so counters and patched pointers carry over
// from test to test. Tests therefore compare a counter before and after, or use a slot that no
// other test calls.
class CensusInstall : public ::testing::Test {
 protected:
  // Slot numbers: 139 counted vtable slots, five imports, six watched slots.
  static constexpr std::uint32_t kGlClear = 139, kSwapWindow = 141, kGlewGenBuffers = 143;
  static constexpr std::uint32_t kFirstWatched = 144;

  // The order matters: build the image, copy it to its address, fill the import tables, take the
  // first catalogue, then install. A failed assertion returns early and leaves installed_ false,
  // which makes SetUp fail the tests.
  static void SetUpTestSuite() {
    test_images::RttiImageBuilder rtti(0x8000, 0x2000);
    // A zero word after each class ends its last vtable: the next class's
    // type descriptor starts with a code pointer.
    const auto add = [&rtti](std::string_view name, const std::vector<std::string>& bases, std::uint32_t slots,
                             const std::vector<std::int32_t>& offsets) {
      std::vector<std::uint64_t> vtables = rtti.AddClass(name, bases, slots, offsets).vtables;
      rtti.Allocate(8, 8);
      return vtables;
    };
    scene_ = add(".?AVcScene@hpl@@", {}, 4, {0})[0];
    add(".?AVexception@std@@", {}, 2, {0});
    // 47 slots are the indexes 0 to 46, just enough to hold 46, the highest of the entity slots
    // that the census leaves alone.
    entity_ = add(".?AViLuxEntity@@", {}, 47, {0})[0];
    // One vtable for each offset: prop_[0] is the primary one and prop_[1] sits 16 bytes into the
    // object. The counted slots come to 4 + 44 + 44 + 47 = 139.
    prop_ = add(".?AVcLuxProp@@", {".?AViLuxEntity@@"}, 47, {0, 16});
    watched_ = add(".?AVcWatched@@", {}, 3, {0, 24});
    const std::uint32_t idata = rtti.pe().AddSection(".idata", 0x1000, test_images::kReadOnlyData);
    tables_ = AddImports(rtti.pe(), idata,
                         {{"OPENGL32.dll", {"glClear", "glFlush"}},
                          {"SDL2.dll", {"SDL_GL_SwapWindow", "SDL_PollEvent"}},
                          {"glew32.dll", {"__glewBindBuffer", "__glewGenBuffers", "glewInit"}}});
    const std::vector<std::uint8_t> bytes = rtti.Build();

    // The image where its pointers say it is; its functions jump to the capture probe.
    auto* memory = static_cast<std::uint8_t*>(VirtualAlloc(reinterpret_cast<void*>(kTestLoadAddress), bytes.size(),
                                                           MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE));
    // The vtables hold absolute pointers and nothing relocates them, so the copy is of use at this
    // address alone.
    ASSERT_EQ(reinterpret_cast<std::uint64_t>(memory), kTestLoadAddress) << "load address taken";
    std::memcpy(memory, bytes.data(), bytes.size());
    const auto capture = reinterpret_cast<std::uint64_t>(&tamrisk_test_capture_registers);
    // Each 16-byte cell gets a six-byte jump with a zero displacement and, right behind it, the
    // 8-byte address it jumps to. The 512 cells cover functions 500 to 503, which the imports use.
    for (std::uint32_t cell = 0; cell < 0x2000 / 16; ++cell) {
      std::uint8_t* code = memory + rtti.textRva() + 16 * cell;
      const std::uint8_t jump[6] = {0xFF, 0x25, 0, 0, 0, 0};  // jmp [rip]
      std::memcpy(code, jump, 6);
      std::memcpy(code + 6, &capture, 8);
    }
    FlushInstructionCache(GetCurrentProcess(), memory, bytes.size());
    const auto put = [memory](std::uint32_t rva, std::uint64_t value) { std::memcpy(memory + rva, &value, 8); };
    // No loader handles this image, so the address tables are filled by hand with what each import
    // would resolve to.
    put(tables_[0], rtti.Function(500));
    put(tables_[0] + 8, rtti.Function(501));
    put(tables_[1], rtti.Function(502));
    put(tables_[1] + 8, rtti.Function(503));
    put(tables_[2], reinterpret_cast<std::uint64_t>(&g_glewVariables[0]));
    put(tables_[2] + 8, reinterpret_cast<std::uint64_t>(&g_glewVariables[1]));
    put(tables_[2] + 16, reinterpret_cast<std::uint64_t>(&FakeGlewInit));
    g_glewVariables[0] = reinterpret_cast<std::uint64_t>(&tamrisk_test_capture_registers);  // set before the census

    image_ = new HostImage;
    ASSERT_TRUE(ParseImageBytes(memory, bytes.size(), kTestLoadAddress, *image_));
    before_ = new VtableCatalogue(BuildVtableCatalogue(*image_));
    ASSERT_EQ(before_->size(), 7u);
    // A vtable that ran on into the data behind it would shift the slot numbers that the tests
    // rely on.
    for (const VtableRecord& record : *before_) ASSERT_LE(record.slotCount, 47u) << record.className;

    wchar_t temp[MAX_PATH];
    ASSERT_NE(GetTempPathW(MAX_PATH, temp), 0u);
    // The process id keeps apart the files of test processes that run at the same time.
    basePath_ = new std::wstring(std::wstring(temp) + L"tamrisk_census_" + std::to_wstring(GetCurrentProcessId()));
    CensusConfig config;
    config.exclude = L"std::,Concurrency::,type_info";
    config.watchClasses = {"cWatched"};
    config.watch = RecordWatch;
    config.basePath = *basePath_;
    std::wstring reason;
    installed_ = InstallCensus(*image_, config, reason);
    ASSERT_TRUE(installed_) << WideToUtf8(reason);
  }

  static void TearDownTestSuite() {
    for (const wchar_t* suffix : {L".census.slots.csv", L".census.callers.csv"}) DeleteFileW((*basePath_ + suffix).c_str());
  }

  // Makes the thread that runs the test the census's main thread, so a Call without otherThread
  // lands in the main counters.
  void SetUp() override {
    ASSERT_TRUE(installed_);
    g_watchCalls.clear();
    *CensusMainThreadTarget() = GetCurrentThreadId();
  }

  // Reads the memory as it is now, so it sees the patches. ImportEntry uses it too, because an
  // address table is also an array of 8-byte pointers.
  static std::uint64_t Slot(std::uint64_t vtable, std::uint32_t index) {
    std::uint64_t value = 0;
    std::memcpy(&value, reinterpret_cast<const void*>(vtable + 8ull * index), 8);
    return value;
  }
  static std::uint64_t ImportEntry(int module, int index) { return Slot(kTestLoadAddress + tables_[module], index); }
  // Thunks lie outside the image, so this tells an untouched pointer from a patched one.
  static bool InImage(std::uint64_t address) {
    return address >= kTestLoadAddress && address < kTestLoadAddress + image_->imageSize;
  }

  // Calls through a patched pointer in the given phase, on this thread or another.
  static std::uint64_t Call(std::uint64_t pointer, std::uint8_t phase, bool otherThread, std::uint64_t rcx = 0x1000) {
    *CensusPhaseTarget() = phase;
    std::uint64_t result = 0;
    // The pointer must end in the capture probe, which stores the registers it receives. The
    // checks show that the thunk's counting leaves the function's arguments as the caller set
    // them.
    const auto call = [&] {
      const RegisterSet in = test_registers::Distinct(rcx);
      result = tamrisk_test_call_with_registers(&in, reinterpret_cast<const void*>(pointer));
      EXPECT_EQ(tamrisk_test_captured.rcx, in.rcx);
      EXPECT_EQ(tamrisk_test_captured.r9, in.r9);
      EXPECT_EQ(std::memcmp(tamrisk_test_captured.xmm[3], in.xmm[3], 16), 0);
    };
    if (otherThread) {
      std::thread other(call);
      // Joining here keeps the phase set until the call is over and makes the result and the
      // captured registers safe to read.
      other.join();
    } else {
      call();
    }
    *CensusPhaseTarget() = 0;
    return result;
  }

  static std::uint32_t Counter(std::uint32_t slot, bool other, int phase) {
    std::uint32_t main[8], others[8];
    EXPECT_TRUE(ReadSlotCounters(slot, main, others));
    return other ? others[phase] : main[phase];
  }

  static inline HostImage* image_ = nullptr;
  static inline VtableCatalogue* before_ = nullptr;
  static inline std::wstring* basePath_ = nullptr;
  static inline bool installed_ = false;
  static inline std::uint64_t scene_ = 0, entity_ = 0;
  static inline std::vector<std::uint64_t> prop_, watched_;
  static inline std::vector<std::uint32_t> tables_;
};

TEST_F(CensusInstall, ReportsItsCountsInTheInstallLine) {
  // The 145 patched slots are 139 counted and 6 watched; the 6 left are three in each of the two
  // primary entity vtables. The line names FindMainThread's thread, so that value replaces the one
  // SetUp wrote.
  const std::wstring expected =
      L"Census installed: 7 vtables (1 excluded), 145 slots patched, 6 left for the Rilmont, 0 failed; "
      L"3 GL/SDL imports, 2 GLEW pointers (1 set already); main thread " +
      std::to_wstring(FindMainThread());
  *CensusMainThreadTarget() = FindMainThread();
  EXPECT_EQ(CensusInstalledLine(), expected);
  EXPECT_TRUE(IsCensusActive());
  const CensusStats stats = GetCensusStats();
  EXPECT_EQ(stats.watched, 6u);
  EXPECT_EQ(GetCensusSlots().size(), 150u);
}

TEST_F(CensusInstall, ACatalogueBuiltAfterPatchingEqualsOneBefore) {
  ASSERT_FALSE(InImage(Slot(scene_, 0)));  // a thunk now
  EXPECT_EQ(GeneratedThunks().FinalTarget(Slot(scene_, 0)), kTestLoadAddress + 0x1000);
  // The vtables in memory now hold thunk addresses, yet the new records must equal those read
  // before the patching.
  EXPECT_EQ(BuildVtableCatalogue(*image_), *before_);
}

TEST_F(CensusInstall, LeavesTheEntitySlotsOfPrimaryVtablesAlone) {
  struct Case {
    std::uint64_t vtable;
    std::uint32_t index;
    bool patched;
  };
  // Indexes 20, 22 and 45 test the neighbours of the slots left alone; prop_[1] shows that the
  // same indexes in a secondary vtable are patched.
  const Case cases[] = {
      {entity_, 21, false}, {entity_, 32, false}, {entity_, 46, false}, {entity_, 20, true}, {entity_, 45, true},
      {prop_[0], 21, false}, {prop_[0], 46, false}, {prop_[0], 22, true},
      {prop_[1], 21, true},  {prop_[1], 32, true},  {prop_[1], 46, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.vtable << " slot " << std::dec << c.index);
    EXPECT_EQ(!InImage(Slot(c.vtable, c.index)), c.patched);
  }
}

TEST_F(CensusInstall, CountsVirtualCallsByPhaseAndThread) {
  const std::uint64_t pointer = Slot(scene_, 2);  // slot number 2
  const std::uint32_t mainBefore = Counter(2, false, 3), otherBefore = Counter(2, true, 3);
  Call(pointer, 3, false);
  Call(pointer, 3, false);
  Call(pointer, 3, true);
  EXPECT_EQ(Counter(2, false, 3) - mainBefore, 2u);
  EXPECT_EQ(Counter(2, true, 3) - otherBefore, 1u);
}

TEST_F(CensusInstall, ImportsRecordCallersOutsideTheMainThreadsRender) {
  const std::uint64_t glClear = ImportEntry(0, 0);
  ASSERT_FALSE(InImage(glClear));
  // Function n lies 16 * n bytes into the text section, so glClear's is at 0x1000 + 0x1F40 =
  // 0x2F40.
  EXPECT_EQ(GeneratedThunks().FinalTarget(glClear), kTestLoadAddress + 0x1000 + 16 * 500);
  EXPECT_EQ(GeneratedThunks().FinalTarget(ImportEntry(1, 0)), kTestLoadAddress + 0x1000 + 16 * 502);
  EXPECT_TRUE(InImage(ImportEntry(1, 1)));  // SDL_PollEvent is no GL call
  Call(glClear, 5, false);  // render, main: counted only
  Call(glClear, 7, false);  // present, main: counted only
  Call(glClear, 2, false);  // tick, main
  Call(glClear, 5, true);   // render, another thread
  EXPECT_EQ(Counter(kGlClear, false, 5), 1u);
  EXPECT_EQ(Counter(kGlClear, false, 7), 1u);
  EXPECT_EQ(Counter(kGlClear, true, 5), 1u);

  WriteCensusWindow(WindowReportArgs{});
  const std::string callers = ReadFile(*basePath_ + L".census.callers.csv");
  const auto exe = reinterpret_cast<std::uint64_t>(GetModuleHandleW(nullptr));
  // The recorded caller is the return address, which is the same for the four calls above, so
  // their rows can differ in phase and thread alone. It lies in the test program, hence the module
  // name and the RVA.
  const auto returnPoint = reinterpret_cast<std::uint64_t>(&tamrisk_test_call_return_point);
  char module[MAX_PATH];
  ASSERT_NE(GetModuleFileNameA(nullptr, module, MAX_PATH), 0u);
  const std::string exeName = std::filesystem::path(module).filename().string();
  const auto row = [&](const char* phase, const char* thread) {
    return FormatNarrow("139,glClear,%s,%s,%s,%llx,%llx,1\n", phase, thread, exeName.c_str(),
                        static_cast<unsigned long long>(returnPoint - exe),
                        static_cast<unsigned long long>(returnPoint));
  };
  EXPECT_EQ(callers.rfind("slot,name,phase,thread,module,caller_rva,caller,count\n", 0), 0u);
  EXPECT_NE(callers.find(row("tick", "main")), std::string::npos) << callers;
  EXPECT_NE(callers.find(row("render", "other")), std::string::npos) << callers;
  // These two calls raised their counters above but must leave no caller row.
  EXPECT_EQ(callers.find("139,glClear,render,main"), std::string::npos);
  EXPECT_EQ(callers.find("139,glClear,present,main"), std::string::npos);
}

TEST_F(CensusInstall, WatchedSlotsCallTheWatchWithTheCompleteObject) {
  const std::uint64_t secondary = Slot(watched_[1], 1);  // slot number 148, offset 24
  const std::uint64_t primary = Slot(watched_[0], 0);    // slot number 144
  // The watch gets rcx less the vtable's offset: 0x50018 - 24 = 0x50000.
  Call(secondary, 4, false, 0x50000 + 24);
  Call(secondary, 4, false, 24);  // not above the offset: no object
  Call(primary, 6, true, 0x60000);
  ASSERT_EQ(g_watchCalls.size(), 2u);
  EXPECT_EQ(g_watchCalls[0].position, 0u);
  EXPECT_EQ(g_watchCalls[0].object, 0x50000u);
  EXPECT_EQ(g_watchCalls[0].phaseWord, 4u);
  EXPECT_EQ(g_watchCalls[1].object, 0x60000u);
  // Phase 6 plus 8 for the other thread.
  EXPECT_EQ(g_watchCalls[1].phaseWord, 14u);
  // Both calls count, although the second one did not reach the watch.
  EXPECT_EQ(Counter(kFirstWatched + 4, false, 4), 2u);
  EXPECT_EQ(Counter(kFirstWatched, true, 6), 1u);
}

TEST_F(CensusInstall, PatchesGlewVariablesAtInstallationAndAfterGlewInit) {
  const auto capture = reinterpret_cast<std::uint64_t>(&tamrisk_test_capture_registers);
  // These checks need the state from before glewInit has run; no other test in the suite calls it.
  EXPECT_EQ(GeneratedThunks().FinalTarget(g_glewVariables[0]), capture);
  EXPECT_NE(g_glewVariables[0], capture);
  EXPECT_EQ(g_glewVariables[1], 0u);
  EXPECT_EQ(GetCensusStats().glewPatched, 1u);

  const std::uint64_t glewInit = ImportEntry(2, 2);
  ASSERT_NE(glewInit, reinterpret_cast<std::uint64_t>(&FakeGlewInit));
  EXPECT_EQ(reinterpret_cast<std::uint32_t (*)()>(glewInit)(), 0x1234u);
  const CensusStats stats = GetCensusStats();
  EXPECT_EQ(stats.glewInitCalls, 1u);
  // One pointer patched at installation plus the two that glewInit has just rewritten. The count
  // grows with each patching, so it can exceed the number of variables.
  EXPECT_EQ(stats.glewPatched, 3u);
  EXPECT_EQ(GeneratedThunks().FinalTarget(g_glewVariables[0]), reinterpret_cast<std::uint64_t>(&GlewFunctionA));
  EXPECT_EQ(GeneratedThunks().FinalTarget(g_glewVariables[1]), reinterpret_cast<std::uint64_t>(&GlewFunctionB));
  EXPECT_EQ(GetCensusSlots()[kGlewGenBuffers].target, reinterpret_cast<std::uint64_t>(&GlewFunctionB));

  *CensusPhaseTarget() = 5;
  const std::uint32_t before = Counter(kGlewGenBuffers, false, 5);
  // 14 * 3 = 42 shows that argument and result pass through the thunk.
  EXPECT_EQ(reinterpret_cast<std::uint64_t (*)(std::uint64_t)>(g_glewVariables[1])(14), 42u);
  EXPECT_EQ(Counter(kGlewGenBuffers, false, 5) - before, 1u);
  *CensusPhaseTarget() = 0;

  // A second glewInit finds the same functions: all set again.
  reinterpret_cast<std::uint32_t (*)()>(glewInit)();
  EXPECT_EQ(GetCensusStats().glewPatched, 5u);
}

TEST_F(CensusInstall, WritesTheSlotsFileBesideTheBasePath) {
  WriteCensusWindow(WindowReportArgs{});
  const std::string slots = ReadFile(*basePath_ + L".census.slots.csv");
  ASSERT_EQ(slots.rfind("slot,kind,vtable_rva,offset,index,target_rva,target,name\n", 0), 0u) << slots;
  // The leading line end ties the number to the start of a row; without it "0,vcall" would also
  // match inside slot 10's row.
  EXPECT_NE(slots.find(FormatNarrow("\n0,vcall,%llx,0,0,1000,140001000,hpl::cScene\n",
                                    static_cast<unsigned long long>(scene_ - kTestLoadAddress))),
            std::string::npos);
  EXPECT_NE(slots.find(FormatNarrow("\n%u,vcall,%llx,24,2,", kFirstWatched + 5,
                                    static_cast<unsigned long long>(watched_[1] - kTestLoadAddress))),
            std::string::npos);
  EXPECT_NE(slots.find(FormatNarrow("\n%u,sdl,0,0,0,%x,%llx,SDL_GL_SwapWindow\n", kSwapWindow, 0x1000 + 16 * 502,
                                    static_cast<unsigned long long>(kTestLoadAddress + 0x1000 + 16 * 502))),
            std::string::npos);
  // The header line and 150 slots.
  EXPECT_EQ(std::count(slots.begin(), slots.end(), '\n'), 151);
}

}  // namespace
}  // namespace tamrisk

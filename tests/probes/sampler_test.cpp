// The stack sampler's portable part: the sample file's header and records and
// their reader, the modules file, the timer's jitter, when the buffer is
// written, the start and window lines, and the walk's lookups and step rules.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "probes/sampler_format.h"
#include "probes/sampler_walk.h"

namespace tamrisk {
namespace {

std::string Bytes(const uint8_t* data, size_t size) { return std::string(reinterpret_cast<const char*>(data), size); }

std::string Header(double tscHz) {
  uint8_t header[kSampleHeaderBytes];
  EncodeSampleHeader(tscHz, header);
  return Bytes(header, sizeof header);
}

std::string Record(uint64_t time, int32_t zone, bool logic, const std::vector<uint64_t>& frames) {
  uint8_t out[kMaxSampleRecordBytes];
  SampleRecordView view;
  view.time = time;
  view.zone = zone;
  view.logic = logic;
  view.frames = frames.data();
  view.frameCount = static_cast<uint16_t>(frames.size());
  const size_t size = EncodeSampleRecord(view, out);
  EXPECT_EQ(size, 16 + 8 * frames.size());
  return Bytes(out, size);
}

TEST(SampleFile, HeaderLayout) {
  const std::string h = Header(2.5e9);
  ASSERT_EQ(h.size(), 24u);
  EXPECT_EQ(h.substr(0, 8), "ATBSMP01");
  double hz = 0;
  std::memcpy(&hz, h.data() + 8, 8);
  EXPECT_EQ(hz, 2.5e9);
  EXPECT_EQ(h.substr(16, 8), std::string("\x01\x00\x00\x00\x00\x00\x00\x00", 8));
}

TEST(SampleFile, RecordLayout) {
  const std::string r = Record(0x0102030405060708ull, -1, true, {0x1122334455667788ull, 0x10});
  const std::string expected("\x08\x07\x06\x05\x04\x03\x02\x01"  // time
                             "\xff\xff\xff\xff"                  // zone −1
                             "\x02\x00"                          // two addresses
                             "\x01\x00"                          // logic, reserved
                             "\x88\x77\x66\x55\x44\x33\x22\x11"
                             "\x10\x00\x00\x00\x00\x00\x00\x00",
                             32);
  EXPECT_EQ(r, expected);
}

TEST(SampleFile, ReadsBackRecordsToTheEnd) {
  std::vector<uint64_t> deep(96);
  for (size_t i = 0; i < deep.size(); ++i) deep[i] = 0x140000000ull + i;
  const std::string file =
      Header(3e9) + Record(10, 7, true, {0x140001000}) + Record(20, -1, false, deep) + Record(30, 0, false, {1, 2, 3});
  const ParsedSampleFile parsed = ParseSampleFile(file);
  EXPECT_TRUE(parsed.headerValid);
  EXPECT_TRUE(parsed.recordsExact);
  EXPECT_EQ(parsed.tscHz, 3e9);
  ASSERT_EQ(parsed.samples.size(), 3u);
  EXPECT_EQ(parsed.samples[0].time, 10u);
  EXPECT_EQ(parsed.samples[0].zone, 7);
  EXPECT_TRUE(parsed.samples[0].logic);
  EXPECT_EQ(parsed.samples[0].frames, std::vector<uint64_t>{0x140001000});
  EXPECT_EQ(parsed.samples[1].zone, -1);
  EXPECT_FALSE(parsed.samples[1].logic);
  EXPECT_EQ(parsed.samples[1].frames, deep);
  EXPECT_EQ(parsed.samples[2].frames, (std::vector<uint64_t>{1, 2, 3}));
}

TEST(SampleFile, ReaderRefusesBrokenFiles) {
  const std::string good = Header(3e9) + Record(10, 7, true, {1, 2});
  std::string noFrames = good;
  noFrames[24 + 12] = 0;
  std::string tooMany = good;
  tooMany[24 + 12] = 97;
  std::string badMagic = good;
  badMagic[7] = '2';
  struct Case {
    const char* name;
    std::string file;
    bool header, exact;
  };
  const Case cases[] = {
      {"header only", Header(3e9), true, true},
      {"cut inside a record", good.substr(0, good.size() - 1), true, false},
      {"cut inside the fixed part", good + std::string(10, '\0'), true, false},
      {"no addresses", noFrames, true, false},
      {"more than 96", tooMany, true, false},
      {"other magic", badMagic, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ParsedSampleFile parsed = ParseSampleFile(c.file);
    EXPECT_EQ(parsed.headerValid, c.header);
    EXPECT_EQ(parsed.recordsExact, c.exact);
  }
}

TEST(SampleBuffer, WrittenWhenNearFullOrASecondOld) {
  const double hz = 1e9;
  struct Case {
    size_t bytes;
    uint64_t now, last;
    bool due;
  };
  const Case cases[] = {
      {0, 5'000'000'000, 0, false},             // nothing to write
      {262143, 10, 0, false},                   // neither full nor old
      {262144, 10, 0, true},                    // full
      {32, 1'000'000'000, 0, true},             // a second old
      {32, 1'999'999'999, 1'000'000'000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    SCOPED_TRACE(c.now);
    EXPECT_EQ(SampleBufferDue(c.bytes, c.now, c.last, hz), c.due);
  }
  // The largest record still fits after the buffer stopped short of being due.
  EXPECT_LE(kSampleFlushBytes - 1 + kMaxSampleRecordBytes, kSampleBufferBytes);
}

TEST(SamplerJitter, XorshiftShifts) {
  uint64_t state = 1;
  EXPECT_EQ(NextJitter(state), 0x40822041ull);
  EXPECT_EQ(state, 0x40822041ull);
}

TEST(SamplerJitter, WaitsSpanHalfToOneAndAHalfPeriods) {
  const uint64_t period = SamplePeriodUnits(2000);
  EXPECT_EQ(period, 5000u);
  EXPECT_EQ(SampleWaitUnits(period, 0), 2500u);
  EXPECT_EQ(SampleWaitUnits(period, 4999), 7499u);
  EXPECT_EQ(SampleWaitUnits(period, 5000), 2500u);
  EXPECT_EQ(SampleWaitUnits(period, UINT64_MAX), 2500u + UINT64_MAX % 5000);
  EXPECT_EQ(SamplePeriodUnits(100), 100000u);
  EXPECT_EQ(SamplePeriodUnits(8000), 1250u);

  uint64_t state = 0x123456789ull | 1;
  uint64_t least = UINT64_MAX, most = 0;
  for (int i = 0; i < 100000; ++i) {
    const uint64_t wait = SampleWaitUnits(period, NextJitter(state));
    least = std::min(least, wait);
    most = std::max(most, wait);
  }
  EXPECT_GE(least, 2500u);
  EXPECT_LE(most, 7499u);
  EXPECT_LT(least, 2510u) << "the range is used to its ends";
  EXPECT_GT(most, 7490u);
}

TEST(ModulesFile, BaseSizeAndUtf8Path) {
  const std::vector<SamplerModuleLine> modules = {
      {0x140000000, 0x9A3000, L"C:\\Games\\amnesiathebunker.exe"},
      {0x7ffb12340000, 0x1F000, L"C:\\Spiele\\B\u00fcnker\\\u6a21\u7d44.dll"},
  };
  EXPECT_EQ(ModulesText(modules),
            "0x140000000 0x9a3000 C:\\Games\\amnesiathebunker.exe\n"
            "0x7ffb12340000 0x1f000 C:\\Spiele\\B\xc3\xbcnker\\\xe6\xa8\xa1\xe7\xb5\x84.dll\n");
  EXPECT_EQ(ModulesText({}), "");
}

TEST(SamplerLines, StartLine) {
  SamplerStart s;
  s.threadId = 1234;
  s.stackBytes = 8 * 1024 * 1024 + 1023;
  s.modules = 17;
  s.sampleHz = 2000;
  s.highResolution = true;
  EXPECT_EQ(SamplerStartLine(s),
            "Sampler running: main thread 1234, stack 8192 KiB, 17 modules, 2000 Hz, high-resolution timer, scope logic");
  s.render = true;
  s.highResolution = false;
  s.scopeAll = true;
  s.stackBytes = 1024 * 1024;
  EXPECT_EQ(SamplerStartLine(s),
            "Sampler running: render thread 1234, stack 1024 KiB, 17 modules, 2000 Hz, standard timer, scope all");
}

TEST(SamplerLines, WindowLineFromDifferences) {
  SamplerCounters before{100, 10, 80, 2, 800, 1000};
  SamplerCounters now{300, 30, 230, 5, 2000, 1000 + 3'000'000};
  // Two seconds at 1 GHz: 3 ms suspended in all.
  EXPECT_EQ(SamplerReportLine(now, before, 2.0, 1e9),
            "  sampler: 100 wakeups/s, 75 samples/s (8.0 frames avg), 20 out of scope, 3 failures, 1.500 ms/s suspended");
  EXPECT_EQ(SamplerReportLine(before, before, 1.0, 1e9),
            "  sampler: 0 wakeups/s, 0 samples/s (0.0 frames avg), 0 out of scope, 0 failures, 0.000 ms/s suspended");
}

// A PE32+ header with an exception directory, within a small image.
struct ImageFixture {
  std::vector<uint8_t> image = std::vector<uint8_t>(0x1000, 0);
  static constexpr uint32_t kNt = 0x80, kOptional = kNt + 24;
  ImageFixture() {
    Put16(0, 0x5A4D);
    Put32(60, kNt);
    Put32(kNt, 0x4550);
    Put16(kOptional, 0x20B);
    Put32(kOptional + 108, 16);
    Put32(kOptional + 136, 0x400);  // exception directory
    Put32(kOptional + 140, 36);     // three entries
  }
  void Put16(size_t at, uint16_t v) { std::memcpy(&image[at], &v, 2); }
  void Put32(size_t at, uint32_t v) { std::memcpy(&image[at], &v, 4); }
};

TEST(UnwindTable, TakenOnlyFromAValid64BitImage) {
  {
    ImageFixture f;
    const UnwindEntry* table = nullptr;
    uint32_t count = 0;
    ASSERT_TRUE(ReadUnwindTable(f.image.data(), 0x1000, table, count));
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(table), f.image.data() + 0x400);
    EXPECT_EQ(count, 3u);
  }
  struct Case {
    const char* name;
    void (*spoil)(ImageFixture&);
  };
  const Case cases[] = {
      {"no MZ", [](ImageFixture& f) { f.Put16(0, 0x5A4E); }},
      {"no PE", [](ImageFixture& f) { f.Put32(ImageFixture::kNt, 0x4551); }},
      {"32-bit", [](ImageFixture& f) { f.Put16(ImageFixture::kOptional, 0x10B); }},
      {"three directories", [](ImageFixture& f) { f.Put32(ImageFixture::kOptional + 108, 3); }},
      {"no directory", [](ImageFixture& f) { f.Put32(ImageFixture::kOptional + 136, 0); }},
      {"under one entry", [](ImageFixture& f) { f.Put32(ImageFixture::kOptional + 140, 11); }},
      {"headers past the image", [](ImageFixture& f) { f.Put32(60, 0xFF0); }},
      {"directory past the image", [](ImageFixture& f) { f.Put32(ImageFixture::kOptional + 136, 0xFF0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageFixture f;
    c.spoil(f);
    const UnwindEntry* table = nullptr;
    uint32_t count = 0;
    EXPECT_FALSE(ReadUnwindTable(f.image.data(), 0x1000, table, count));
    EXPECT_EQ(table, nullptr);
  }
  ImageFixture f;
  f.Put32(ImageFixture::kOptional + 140, 12);
  const UnwindEntry* table = nullptr;
  uint32_t count = 0;
  EXPECT_TRUE(ReadUnwindTable(f.image.data(), 0x1000, table, count));
  EXPECT_EQ(count, 1u) << "one entry of 12 bytes is enough";
}

TEST(SamplerLookup, ModuleByBase) {
  std::vector<SamplerModule> modules(3);
  modules[0].base = 0x10000, modules[0].size = 0x1000;
  modules[1].base = 0x20000, modules[1].size = 0x2000;
  modules[2].base = 0x7ff000000000, modules[2].size = 0x10;
  const struct {
    uint64_t address;
    ptrdiff_t module;
  } cases[] = {{0, -1},       {0xFFFF, -1},  {0x10000, 0}, {0x10FFF, 0}, {0x11000, -1}, {0x1FFFF, -1},
               {0x20000, 1},  {0x21FFF, 1},  {0x22000, -1}, {0x7ff000000000, 2}, {0x7ff00000000F, 2},
               {0x7ff000000010, -1}, {UINT64_MAX, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(FindSamplerModule(modules.data(), modules.size(), c.address), c.module);
  }
  EXPECT_EQ(FindSamplerModule(modules.data(), 0, 0x10000), -1);
}

TEST(SamplerLookup, FunctionByEndAddress) {
  const UnwindEntry table[] = {{0x1000, 0x1010, 0}, {0x1010, 0x1100, 0}, {0x1200, 0x1300, 0}};
  const struct {
    uint32_t rva;
    int entry;  // −1: none
  } cases[] = {{0xFFF, -1}, {0x1000, 0}, {0x100F, 0}, {0x1010, 1}, {0x10FF, 1},
               {0x1100, -1}, {0x11FF, -1}, {0x1200, 2}, {0x12FF, 2}, {0x1300, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rva);
    const UnwindEntry* found = FindUnwindEntry(table, 3, c.rva);
    EXPECT_EQ(found, c.entry < 0 ? nullptr : &table[c.entry]);
  }
}

// A thread's registers and stack: each function with unwind data returns to
// the caller given for it, popping the given bytes.
struct FakeFrame {
  uint64_t ip = 0, sp = 0;
  std::map<uint64_t, uint64_t> stack;
  struct Step {
    uint64_t caller;
    uint64_t pop;
  };
  std::map<uint32_t, Step> unwind;  // by entry begin RVA
  int unwinds = 0;

  uint64_t Ip() const { return ip; }
  uint64_t Sp() const { return sp; }
  void Set(uint64_t newIp, uint64_t newSp) { ip = newIp, sp = newSp; }
  void Unwind(uint64_t, const UnwindEntry* entry) {
    const Step step = unwind.at(entry->begin);
    ip = step.caller;
    sp += step.pop;
    unwinds += 1;
  }
  uint64_t ReadStack(uint64_t at) const { return stack.at(at); }
};

// One module at 0x10000: functions A, B, C with unwind data, a gap without.
constexpr uint64_t kBase = 0x10000;
const UnwindEntry kFunctions[] = {{0x100, 0x200, 0}, {0x200, 0x300, 0}, {0x300, 0x400, 0}};
constexpr uint64_t kA = kBase + 0x150, kB = kBase + 0x250, kC = kBase + 0x350, kNoData = kBase + 0x800;
constexpr StackWindow kWindow{0x100000, 0x200000};

struct WalkCase {
  const char* name;
  uint64_t ip, sp;
  std::map<uint64_t, uint64_t> stack;
  std::map<uint32_t, FakeFrame::Step> unwind;
  std::vector<uint64_t> expected;
};

TEST(SamplerWalk, StepRules) {
  std::vector<SamplerModule> modules(1);
  modules[0].base = kBase;
  modules[0].size = 0x1000;
  modules[0].functions = kFunctions;
  modules[0].functionCount = 3;
  const uint64_t sp = 0x180000;
  const WalkCase cases[] = {
      {"tables all the way, until a zero return address", kA, sp, {},
       {{0x100, {kB, 0x28}}, {0x200, {kC, 0x38}}, {0x300, {0, 8}}}, {kA, kB, kC}},
      {"outside every module: one address", 0x5000, sp, {}, {}, {0x5000}},
      {"a leaf without data steps once through the stack", kNoData, sp, {{sp, kA}},
       {{0x100, {kB, 0x28}}, {0x200, {0x5000, 8}}}, {kNoData, kA, kB, 0x5000}},
      {"a caller without data ends the walk, kept", kA, sp, {}, {{0x100, {kNoData, 0x28}}}, {kA, kNoData}},
      {"a leaf whose stack pointer lies outside the window", kNoData, 0x300000, {}, {}, {kNoData}},
      {"a leaf whose stack pointer lies in the top 512 bytes", kNoData, kWindow.high - 504, {}, {}, {kNoData}},
      {"a leaf that steps out of the window", kNoData, kWindow.high - 512, {{kWindow.high - 512, kA}}, {}, {kNoData}},
      {"an unwind that leaves the window", kA, sp, {}, {{0x100, {kB, 0x100000}}}, {kA}},
      {"an unwind below the window", kA, kWindow.low - 8, {}, {{0x100, {kB, 0}}}, {kA}},
      {"a zero instruction pointer", 0, sp, {}, {}, {}},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFrame frame;
    frame.ip = c.ip;
    frame.sp = c.sp;
    frame.stack = c.stack;
    frame.unwind = c.unwind;
    uint64_t out[kMaxSampleFrames] = {};
    const size_t n = WalkStack(frame, modules.data(), modules.size(), kWindow, out, kMaxSampleFrames);
    EXPECT_EQ(std::vector<uint64_t>(out, out + n), c.expected);
  }
}

TEST(SamplerWalk, StopsAtTheLimit) {
  std::vector<SamplerModule> modules(1);
  modules[0].base = kBase;
  modules[0].size = 0x1000;
  modules[0].functions = kFunctions;
  modules[0].functionCount = 3;
  FakeFrame frame;
  frame.ip = kA;
  frame.sp = 0x100000;
  frame.unwind = {{0x100, {kA, 16}}};  // recursion
  uint64_t out[kMaxSampleFrames + 1] = {};
  EXPECT_EQ(WalkStack(frame, modules.data(), modules.size(), kWindow, out, kMaxSampleFrames), kMaxSampleFrames);
  EXPECT_EQ(out[kMaxSampleFrames], 0u);
  EXPECT_EQ(frame.unwinds, static_cast<int>(kMaxSampleFrames));
}

TEST(SamplerWalk, ModuleWithoutTableIsALeafOnce) {
  std::vector<SamplerModule> modules(1);
  modules[0].base = kBase;
  modules[0].size = 0x1000;
  FakeFrame frame;
  frame.ip = kA;
  frame.sp = 0x180000;
  frame.stack = {{0x180000, kB}};
  uint64_t out[kMaxSampleFrames] = {};
  const size_t n = WalkStack(frame, modules.data(), modules.size(), kWindow, out, kMaxSampleFrames);
  EXPECT_EQ(std::vector<uint64_t>(out, out + n), (std::vector<uint64_t>{kA, kB}));
  EXPECT_EQ(frame.sp, 0x180008u);
}

}  // namespace
}  // namespace tamrisk

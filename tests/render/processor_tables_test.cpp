// The raw processor tables built byte by byte in Windows' layouts.
#include <gtest/gtest.h>

#include <cstring>

#include "render/processor_tables.h"

namespace tamrisk {
namespace {

// Byte image of a processor table, appended record by record; tests may then overwrite or cut
// bytes to damage it.
class Buffer {
 public:
  template <typename T>
  void Put(size_t at, T value) {
    // Grows only when the value would not fit; new bytes are 0. Copying bytes also allows offsets
    // that are not aligned for the type.
    if (bytes.size() < at + sizeof value) bytes.resize(at + sizeof value);
    std::memcpy(bytes.data() + at, &value, sizeof value);
  }

  // A SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX record; relationship 0 is a core.
  void Record(uint32_t relationship, uint8_t efficiencyClass, std::vector<std::pair<uint64_t, uint16_t>> groups) {
    const size_t at = bytes.size();
    // A 32-byte head and 16 bytes per group: 48 for one group, 64 for two, 32 for none.
    const uint32_t size = static_cast<uint32_t>(32 + 16 * groups.size());
    bytes.resize(at + size, 0);
    Put(at, relationship);
    Put(at + 4, size);
    Put<uint8_t>(at + 8, 1);  // flags: hyperthreaded, not read
    Put(at + 9, efficiencyClass);
    Put(at + 30, static_cast<uint16_t>(groups.size()));
    for (size_t g = 0; g < groups.size(); ++g) {
      Put(at + 32 + 16 * g, groups[g].first);
      Put(at + 40 + 16 * g, groups[g].second);
    }
  }

  // A SYSTEM_PROCESSOR_PERFORMANCE_INFORMATION record (times in 100 ns).
  void Times(int64_t idle, int64_t kernel, int64_t user, int64_t dpc, int64_t interrupt) {
    const size_t at = bytes.size();
    bytes.resize(at + kProcessorPerformanceRecordSize, 0);
    const int64_t times[] = {idle, kernel, user, dpc, interrupt};
    for (size_t i = 0; i < 5; ++i) Put(at + 8 * i, times[i]);
    Put<uint32_t>(at + 40, 12345);
  }

  std::vector<uint8_t> bytes;
};

TEST(ProcessorTables, CoresOfGroupZeroInTableOrder) {
  Buffer buffer;
  buffer.Record(0, 1, {{0x3, 0}});
  buffer.Record(2, 0, {{0xFF, 0}});  // a cache record: skipped
  buffer.Record(0, 0, {{0x1, 1}});   // a core in group 1: skipped
  // The group 0 entry comes second here and must still be found.
  buffer.Record(0, 0, {{0x10, 1}, {0xC, 0}});
  // A core without groups gives no record.
  buffer.Record(0, 0, {});
  buffer.Record(0, 2, {{0x30, 0}});
  EXPECT_EQ(ParseCoreRecords(buffer.bytes), (std::vector<CoreRecord>{{0x3, 1}, {0xC, 0}, {0x30, 2}}));
}

TEST(ProcessorTables, CoreRecordsStopAtAMalformedSize) {
  // Size 0 would never move the reader on, 7 is shorter than the 8 bytes that hold relationship
  // and size, and 4096 runs past the buffer. Cores read before the bad record stay; the good one
  // after it is not reached.
  for (const uint32_t badSize : {0u, 7u, 4096u}) {
    Buffer buffer;
    buffer.Record(0, 0, {{0x3, 0}});
    const size_t bad = buffer.bytes.size();
    buffer.Record(0, 0, {{0xC, 0}});
    buffer.Record(0, 0, {{0x30, 0}});
    buffer.Put(bad + 4, badSize);
    EXPECT_EQ(ParseCoreRecords(buffer.bytes), (std::vector<CoreRecord>{{0x3, 0}})) << badSize;
  }
  Buffer cut;
  cut.Record(0, 0, {{0x3, 0}});
  cut.Record(0, 0, {{0xC, 0}});
  // One byte short of its stated 48, the last record is dropped whole.
  cut.bytes.resize(cut.bytes.size() - 1);
  EXPECT_EQ(ParseCoreRecords(cut.bytes), (std::vector<CoreRecord>{{0x3, 0}}));
  EXPECT_TRUE(ParseCoreRecords({}).empty());
}

TEST(ProcessorTables, BusyShareIsDpcAndInterruptOverKernelAndUser) {
  Buffer buffer;
  // Idle time is not taken out of the 1600.
  buffer.Times(900, 1000, 600, 30, 10);   // 40 / 1600
  buffer.Times(0, 0, 0, 5, 5);            // nothing to divide by
  buffer.Times(50, 100, 100, 100, 100);   // 200 / 200
  buffer.Times(0, -10, 5, 1, 1);          // a negative sum counts as nothing
  buffer.bytes.resize(buffer.bytes.size() + 47);  // a partial record: ignored
  const std::vector<double> shares = ParseBusyShares(buffer.bytes);
  // Records with nothing to divide by still give a 0, so each share keeps its record's index.
  ASSERT_EQ(shares.size(), 4u);
  EXPECT_DOUBLE_EQ(shares[0], 0.025);
  EXPECT_EQ(shares[1], 0.0);
  EXPECT_DOUBLE_EQ(shares[2], 1.0);
  EXPECT_EQ(shares[3], 0.0);
}

}  // namespace
}  // namespace tamrisk

/*
 * Turns two raw Windows buffers into vectors by reading fields at fixed byte offsets.
 * ParseCoreRecords steps by each record's own size field and ParseBusyShares by a constant; both
 * copy fields out through Read and keep no state between calls.
 */
#include "render/processor_tables.h"

#include <cstring>

namespace tamrisk {
namespace {

// SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX with a PROCESSOR_RELATIONSHIP.
constexpr uint32_t kRelationProcessorCore = 0;
constexpr size_t kRecordSize = 4;        // u32 after the relationship
constexpr size_t kEfficiencyClass = 9;   // u8
constexpr size_t kGroupCount = 30;       // u16
constexpr size_t kGroupMasks = 32;       // GROUP_AFFINITY[GroupCount]
constexpr size_t kGroupAffinitySize = 16;  // u64 mask, u16 group, 3 reserved u16
constexpr size_t kGroupInAffinity = 8;

// SYSTEM_PROCESSOR_PERFORMANCE_INFORMATION: idle, kernel, user, DPC, interrupt (i64, 100 ns), a count.
constexpr size_t kKernelTime = 8;
constexpr size_t kUserTime = 16;
constexpr size_t kDpcTime = 24;
constexpr size_t kInterruptTime = 32;

// Copies the bytes because a byte buffer promises no alignment for T. The caller must have checked
// that sizeof(T) bytes are there.
template <typename T>
T Read(const uint8_t* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

}  // namespace

std::vector<CoreRecord> ParseCoreRecords(std::span<const uint8_t> buffer) {
  std::vector<CoreRecord> cores;
  for (size_t at = 0; buffer.size() - at >= 8;) {
    const uint8_t* record = buffer.data() + at;
    const uint32_t size = Read<uint32_t>(record + kRecordSize);
    // A size of 0 would loop forever and one past the end would read outside the buffer. Cores
    // found so far are kept.
    if (size < 8 || size > buffer.size() - at) break;
    if (Read<uint32_t>(record) == kRelationProcessorCore && size >= kGroupMasks) {
      const size_t groups = Read<uint16_t>(record + kGroupCount);
      // A mask must also end inside the record: at size 48 only g = 0 fits (32 + 16), even if the
      // count says 2.
      for (size_t g = 0; g < groups && kGroupMasks + (g + 1) * kGroupAffinitySize <= size; ++g) {
        const uint8_t* affinity = record + kGroupMasks + g * kGroupAffinitySize;
        if (Read<uint16_t>(affinity + kGroupInAffinity) == 0) {
          cores.push_back({Read<uint64_t>(affinity), record[kEfficiencyClass]});
          break;
        }
      }
    }
    at += size;
  }
  return cores;
}

std::vector<double> ParseBusyShares(std::span<const uint8_t> buffer) {
  std::vector<double> shares;
  for (size_t at = 0; buffer.size() - at >= kProcessorPerformanceRecordSize; at += kProcessorPerformanceRecordSize) {
    const uint8_t* record = buffer.data() + at;
    const double busy =
        static_cast<double>(Read<int64_t>(record + kDpcTime)) + static_cast<double>(Read<int64_t>(record + kInterruptTime));
    // Kernel time includes idle time here, so the sum is all elapsed time: 80 + 20 with 2 DPC and
    // 3 interrupt gives 0.05.
    const double total =
        static_cast<double>(Read<int64_t>(record + kKernelTime)) + static_cast<double>(Read<int64_t>(record + kUserTime));
    shares.push_back(total > 0 ? busy / total : 0.0);
  }
  return shares;
}

}  // namespace tamrisk

#pragma once
// The two processor tables Windows hands out as raw buffers, read field by field
// so the layouts are checked natively (mingw's headers lack the efficiency class).
#include <cstdint>
#include <span>
#include <vector>

#include "render/thread_placement.h"

namespace tamrisk {

// Size of one SystemProcessorPerformanceInformation record (information class 8).
inline constexpr size_t kProcessorPerformanceRecordSize = 48;

// A GetLogicalProcessorInformationEx(RelationProcessorCore) buffer: the cores whose
// processor mask lies in group 0, in table order. Stops at a malformed record.
std::vector<CoreRecord> ParseCoreRecords(std::span<const uint8_t> buffer);

// SystemProcessorPerformanceInformation records: per CPU, (DPC + interrupt time) /
// (kernel + user time), 0 when that sum is not positive.
std::vector<double> ParseBusyShares(std::span<const uint8_t> buffer);

}  // namespace tamrisk

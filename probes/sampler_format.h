#pragma once
// The stack sampler's files and lines: the ".samples.bin" header and records,
// the ".modules.txt" text, the timer's jitter, when the record buffer is
// written, and the start and window-report lines.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tamrisk {

constexpr size_t kSampleHeaderBytes = 24;
constexpr size_t kSampleRecordFixedBytes = 16;
constexpr size_t kMaxSampleFrames = 96;
constexpr size_t kMaxSampleRecordBytes = kSampleRecordFixedBytes + 8 * kMaxSampleFrames;
// The record buffer's room, and the size past which it is written out.
constexpr size_t kSampleBufferBytes = 266240;
constexpr size_t kSampleFlushBytes = 262144;

void EncodeSampleHeader(double tscHz, uint8_t (&out)[kSampleHeaderBytes]);

struct SampleRecordView {
  uint64_t time = 0;
  int32_t zone = -1;
  bool logic = false;
  const uint64_t* frames = nullptr;  // innermost first
  uint16_t frameCount = 0;
};

// Writes one record at out (room for 16 + 8 × frameCount bytes, frameCount 1..96);
// returns its size. Nothing allocates.
size_t EncodeSampleRecord(const SampleRecordView& record, uint8_t* out);

// A ".samples.bin" read back (for tools and tests).
struct ParsedSample {
  uint64_t time = 0;
  int32_t zone = -1;
  bool logic = false;
  uint8_t reserved = 0;
  std::vector<uint64_t> frames;
};
struct ParsedSampleFile {
  bool headerValid = false;  // magic, version 1, reserved 0
  double tscHz = 0;
  std::vector<ParsedSample> samples;
  // False when a record has 0 or more than 96 addresses or the file ends inside one.
  bool recordsExact = false;
};
ParsedSampleFile ParseSampleFile(std::string_view bytes);

// The buffer is written when it is near full or a second has passed since it
// last was, so that records reach the file while the game runs.
bool SampleBufferDue(size_t bufferedBytes, uint64_t nowTsc, uint64_t lastWriteTsc, double tscHz);

// The wait before the next sample, in 100-ns units: uniform between half and
// one and a half periods of the given rate. state must not be 0.
uint64_t NextJitter(uint64_t& state);
uint64_t SampleWaitUnits(uint64_t period, uint64_t random);
inline uint64_t SamplePeriodUnits(int32_t sampleHz) { return 10000000ull / static_cast<uint64_t>(sampleHz); }

struct SamplerModuleLine {
  uint64_t base = 0;
  uint32_t size = 0;
  std::wstring path;
};
// One line per module, in the given (base) order: "0x<base> 0x<size> <UTF-8 path>\n".
std::string ModulesText(const std::vector<SamplerModuleLine>& modules);

struct SamplerStart {
  bool render = false;
  uint32_t threadId = 0;
  uint64_t stackBytes = 0;
  size_t modules = 0;
  int32_t sampleHz = 0;
  bool highResolution = false;
  bool scopeAll = false;
};
std::string SamplerStartLine(const SamplerStart& start);

struct SamplerCounters {
  uint64_t wakeups = 0;
  uint64_t outOfScope = 0;
  uint64_t samples = 0;
  uint64_t failures = 0;
  uint64_t frames = 0;
  uint64_t suspendedTicks = 0;
};
// The window's line from the counters now and at the previous window.
std::string SamplerReportLine(const SamplerCounters& now, const SamplerCounters& before, double seconds,
                              double tscHz);

}  // namespace tamrisk

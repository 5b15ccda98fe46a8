#include "probes/sampler_format.h"

#include <cstring>

#include "core/log_format.h"
#include "core/wide_text.h"

namespace tamrisk {
namespace {

constexpr char kMagic[8] = {'A', 'T', 'B', 'S', 'M', 'P', '0', '1'};

template <typename T>
void Put(uint8_t* out, T value) {
  // Little-endian on every target the plugin builds for.
  std::memcpy(out, &value, sizeof value);
}

template <typename T>
T Get(const char* in) {
  T value;
  std::memcpy(&value, in, sizeof value);
  return value;
}

}  // namespace

void EncodeSampleHeader(double tscHz, uint8_t (&out)[kSampleHeaderBytes]) {
  std::memcpy(out, kMagic, 8);
  Put<double>(out + 8, tscHz);
  Put<uint32_t>(out + 16, 1);
  Put<uint32_t>(out + 20, 0);
}

size_t EncodeSampleRecord(const SampleRecordView& record, uint8_t* out) {
  Put<uint64_t>(out, record.time);
  Put<int32_t>(out + 8, record.zone);
  Put<uint16_t>(out + 12, record.frameCount);
  out[14] = record.logic ? 1 : 0;
  out[15] = 0;
  std::memcpy(out + 16, record.frames, 8 * size_t{record.frameCount});
  return kSampleRecordFixedBytes + 8 * size_t{record.frameCount};
}

ParsedSampleFile ParseSampleFile(std::string_view bytes) {
  ParsedSampleFile file;
  if (bytes.size() < kSampleHeaderBytes) return file;
  file.headerValid = std::memcmp(bytes.data(), kMagic, 8) == 0 && Get<uint32_t>(bytes.data() + 16) == 1 &&
                     Get<uint32_t>(bytes.data() + 20) == 0;
  file.tscHz = Get<double>(bytes.data() + 8);
  size_t at = kSampleHeaderBytes;
  while (at < bytes.size()) {
    if (bytes.size() - at < kSampleRecordFixedBytes) return file;
    const char* p = bytes.data() + at;
    const uint16_t n = Get<uint16_t>(p + 12);
    if (n == 0 || n > kMaxSampleFrames || bytes.size() - at < kSampleRecordFixedBytes + 8 * size_t{n}) return file;
    ParsedSample sample;
    sample.time = Get<uint64_t>(p);
    sample.zone = Get<int32_t>(p + 8);
    sample.logic = p[14] != 0;
    sample.reserved = static_cast<uint8_t>(p[15]);
    if (p[14] > 1) return file;
    for (uint16_t i = 0; i < n; ++i) sample.frames.push_back(Get<uint64_t>(p + 16 + 8 * size_t{i}));
    file.samples.push_back(std::move(sample));
    at += kSampleRecordFixedBytes + 8 * size_t{n};
  }
  file.recordsExact = true;
  return file;
}

bool SampleBufferDue(size_t bufferedBytes, uint64_t nowTsc, uint64_t lastWriteTsc, double tscHz) {
  if (bufferedBytes == 0) return false;
  if (bufferedBytes >= kSampleFlushBytes) return true;
  return static_cast<double>(nowTsc - lastWriteTsc) >= tscHz;
}

uint64_t NextJitter(uint64_t& state) {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return state;
}

uint64_t SampleWaitUnits(uint64_t period, uint64_t random) { return period / 2 + random % period; }

std::string ModulesText(const std::vector<SamplerModuleLine>& modules) {
  std::string text;
  for (const SamplerModuleLine& m : modules) {
    text += FormatNarrow("0x%llx 0x%llx ", static_cast<unsigned long long>(m.base),
                         static_cast<unsigned long long>(m.size));
    text += WideToUtf8(m.path);
    text += '\n';
  }
  return text;
}

std::string SamplerStartLine(const SamplerStart& s) {
  return FormatNarrow("Sampler running: %s thread %lu, stack %llu KiB, %llu modules, %d Hz, %s, scope %s",
                      s.render ? "render" : "main", static_cast<unsigned long>(s.threadId),
                      static_cast<unsigned long long>(s.stackBytes / 1024), static_cast<unsigned long long>(s.modules), s.sampleHz,
                      s.highResolution ? "high-resolution timer" : "standard timer", s.scopeAll ? "all" : "logic");
}

std::string SamplerReportLine(const SamplerCounters& now, const SamplerCounters& before, double seconds,
                              double tscHz) {
  const double s = seconds > 0 ? seconds : 1;
  const uint64_t samples = now.samples - before.samples;
  const uint64_t frames = now.frames - before.frames;
  const double suspendedMs = tscHz > 0 ? static_cast<double>(now.suspendedTicks - before.suspendedTicks) * 1e3 / tscHz : 0;
  return FormatNarrow(
      "  sampler: %.0f wakeups/s, %.0f samples/s (%.1f frames avg), %llu out of scope, %llu failures, "
      "%.3f ms/s suspended",
      static_cast<double>(now.wakeups - before.wakeups) / s, static_cast<double>(samples) / s,
      samples > 0 ? static_cast<double>(frames) / static_cast<double>(samples) : 0.0,
      static_cast<unsigned long long>(now.outOfScope - before.outOfScope),
      static_cast<unsigned long long>(now.failures - before.failures), suspendedMs / s);
}

}  // namespace tamrisk

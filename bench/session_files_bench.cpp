// The camera track's costs against plain copies of the same bytes, measured in
// the same run:
// - reading a one-hour track at 60 Hz (216000 samples) from memory, beside a
//   bare allocate-and-copy of its bytes;
// - one sample per tick appended and flushed into a memory file (a recording),
//   beside the bare append into a reserved array.
// Best of several rounds. Usage: session_files_bench [rounds, default 20]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "session/track_reader.h"
#include "session/track_writer.h"
#include "tests/session/track_fakes.h"

namespace tamrisk {
namespace {

// 60 minutes of 60 seconds at 60 ticks each, 216000 samples.
constexpr uint32_t kSamples = 60 * 60 * 60;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// A file in memory with its room taken up front.
class MemorySink : public AppendTarget {
 public:
  explicit MemorySink(size_t capacity) : bytes_(new char[capacity]), capacity_(capacity) {}
  bool Write(const char* data, uint32_t size, uint32_t& written, uint32_t& error) override {
    // A piece goes in whole or not at all: one that does not fit leaves the contents alone and
    // reports error 112, the system's code for a full disk.
    if (size_ + size > capacity_) {
      written = 0;
      error = 112;
      return false;
    }
    std::memcpy(bytes_.get() + size_, data, size);
    size_ += size;
    written = size;
    return true;
  }
  // Only the end mark moves. The bytes past it stay in the buffer until the next Write overwrites
  // them.
  bool CutTo(uint64_t size) override {
    size_ = size;
    return true;
  }
  size_t Size() const { return size_; }

 private:
  std::unique_ptr<char[]> bytes_;
  size_t capacity_;
  size_t size_ = 0;
};

// The sample depends on the tick alone, so the prepared track and the recorded one hold the same
// values. The second field steps once per 3600 ticks: tick 7200 gives 2.
CameraSample SampleOf(uint32_t tick) {
  return CameraSample{static_cast<int32_t>(tick), tick / 3600, 0.1f * tick, 1.7f, -0.1f * tick, 0.3f, -1.2f, 1};
}

// Builds the file image as the raw header followed by the raw samples. Its length also serves the
// recording test, as the sink's capacity and as the size expected at the end.
std::string TrackBytes() {
  TrackHeader header{};
  std::memcpy(header.magic, kTrackMagic, sizeof header.magic);
  header.version = kTrackVersion;
  header.rate = 60;
  header.passLimit = 4;
  std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
  for (uint32_t tick = 0; tick < kSamples; ++tick) {
    const CameraSample sample = SampleOf(tick);
    bytes.append(reinterpret_cast<const char*>(&sample), sizeof sample);
  }
  return bytes;
}

// Volatile accesses may not be dropped, so adding a byte of the copy or a count to it gives each
// timed result a use the compiler must honour.
volatile uint64_t g_sink;  // keeps results alive

}  // namespace
}  // namespace tamrisk

int main(int argc, char** argv) {
  using namespace tamrisk;
  // Text that is not a number parses as 0 and is raised to 1, so each best time comes from at
  // least one round.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  const std::string bytes = TrackBytes();

  // Starting values in seconds, far above a real round, so the first round replaces them.
  double copyBest = 1e9, readBest = 1e9;
  for (int round = 0; round < rounds; ++round) {
    auto start = Clock::now();
    std::unique_ptr<char[]> copy(new char[bytes.size()]);
    std::memcpy(copy.get(), bytes.data(), bytes.size());
    g_sink = g_sink + static_cast<unsigned char>(copy[bytes.size() - 1]);
    copyBest = std::min(copyBest, Seconds(start));

    // The track and its source are built before the clock restarts, which keeps their construction
    // out of the read time.
    RecordedTrack track;
    session_test::FakeSource source(bytes);
    start = Clock::now();
    if (!track.Read(source)) return 1;
    readBest = std::min(readBest, Seconds(start));
    g_sink = g_sink + track.Count();
  }
  std::printf("read a one-hour 60 Hz track (%u samples, %zu bytes), best of %d\n", kSamples, bytes.size(), rounds);
  std::printf("  %-34s %10.3f ms\n", "baseline: allocate and copy", copyBest * 1e3);
  std::printf("  %-34s %10.3f ms  %6.2fx baseline\n", "RecordedTrack::Read", readBest * 1e3, readBest / copyBest);

  double appendBest = 1e9, flushBest = 1e9;
  for (int round = 0; round < rounds; ++round) {
    std::vector<CameraSample> bare;
    bare.reserve(TrackWriter::kReservedSamples);
    auto start = Clock::now();
    for (uint32_t tick = 0; tick < kSamples; ++tick) {
      // Clearing at the reserved size keeps the capacity, so push_back never reallocates and the
      // baseline stays a bare store.
      if (bare.size() == TrackWriter::kReservedSamples) bare.clear();
      bare.push_back(SampleOf(tick));
    }
    appendBest = std::min(appendBest, Seconds(start));
    g_sink = g_sink + bare.size();

    TrackWriter writer(nullptr);
    auto sink = std::make_unique<MemorySink>(bytes.size());
    // Ownership of the sink moves into the writer below, so this plain pointer is kept to ask for
    // its size. It is used before Close, while the writer still has the sink.
    MemorySink* file = sink.get();
    writer.Start(std::move(sink), L"bench.track", 60, 4);
    start = Clock::now();
    for (uint32_t tick = 0; tick < kSamples; ++tick) {
      writer.Append(SampleOf(tick));
      writer.Flush();
    }
    flushBest = std::min(flushBest, Seconds(start));
    // The sink must hold exactly the header and all samples. A dropped or partial write ends the
    // run with exit code 1 instead of yielding a time for less work.
    if (file->Size() != bytes.size()) return 1;
    writer.Close();
  }
  std::printf("record %u ticks, one sample per tick, best of %d\n", kSamples, rounds);
  // Seconds per round to nanoseconds per tick: 0.00216 s over 216000 ticks is 10 ns.
  std::printf("  %-34s %10.2f ns/tick\n", "baseline: bare append", appendBest * 1e9 / kSamples);
  std::printf("  %-34s %10.2f ns/tick  %6.2fx baseline\n", "AppendSample + FlushTrack", flushBest * 1e9 / kSamples,
              flushBest / appendBest);
  return 0;
}

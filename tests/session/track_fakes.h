#pragma once
// In-memory stand-ins for the track's files: a sink that can fail part way and a
// source that can report any size or stop short.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/whole_append.h"
#include "session/camera_track.h"
#include "session/track_reader.h"

namespace tamrisk::session_test {

// What a fake sink saw; kept by the test, since the writer owns and destroys the sink.
struct SinkState {
  std::string bytes;
  std::vector<uint32_t> writes;  // size asked by each Write call
  uint64_t budget = UINT64_MAX;  // bytes the disk takes in all
  bool shortWrites = false;      // past the budget: claim success for a short write
  bool cutWorks = true;
  int cuts = 0;
  bool closed = false;
};

// A file that takes `budget` bytes in all, then writes what is left of the budget
// and fails (or, with `shortWrites`, claims success for a short write).
class FakeSink : public AppendTarget {
 public:
  explicit FakeSink(SinkState& state) : state_(state) {}
  ~FakeSink() override { state_.closed = true; }

  bool Write(const char* data, uint32_t size, uint32_t& written, uint32_t& error) override {
    state_.writes.push_back(size);
    const uint64_t take = size < state_.budget ? size : state_.budget;
    state_.bytes.append(data, take);
    state_.budget -= take;
    written = static_cast<uint32_t>(take);
    if (take == size) return true;
    error = 112;
    return state_.shortWrites;
  }

  bool CutTo(uint64_t size) override {
    ++state_.cuts;
    if (!state_.cutWorks) return false;
    state_.bytes.resize(size);
    return true;
  }

 private:
  SinkState& state_;
};

// A file read from a byte string; `size` may claim more than the string holds.
class FakeSource : public TrackSource {
 public:
  explicit FakeSource(std::string content) : bytes(std::move(content)), size(bytes.size()) {}

  std::string bytes;
  uint64_t size;
  bool sizeWorks = true;
  uint64_t largestRead = 0;

  bool Size(uint64_t& value) override {
    value = size;
    return sizeWorks;
  }

  uint64_t Read(void* destination, uint64_t count) override {
    if (count > largestRead) largestRead = count;
    const uint64_t left = bytes.size() - position_;
    const uint64_t take = count < left ? count : left;
    std::memcpy(destination, bytes.data() + position_, take);
    position_ += take;
    return take;
  }

 private:
  uint64_t position_ = 0;
};

inline void PutU32(std::string& bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

inline void PutF32(std::string& bytes, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  PutU32(bytes, bits);
}

// The 24 header bytes, spelled out field by field.
inline std::string HeaderBytes(int32_t rate, int32_t passLimit, const char* magic = "ATBTRK01") {
  std::string bytes(magic, 8);
  PutU32(bytes, 1);
  PutU32(bytes, static_cast<uint32_t>(rate));
  PutU32(bytes, static_cast<uint32_t>(passLimit));
  PutU32(bytes, 0);
  return bytes;
}

// A sample whose fields all derive from its tick, so any mix-up shows.
inline CameraSample SampleOf(int32_t tick) {
  return CameraSample{tick, static_cast<uint32_t>(tick / 10), 1.5f * tick, -2.0f * tick, 0.25f * tick,
                      0.5f + tick, -0.5f - tick, 1};
}

inline std::string SampleBytes(int32_t tick) {
  const CameraSample s = SampleOf(tick);
  std::string bytes;
  PutU32(bytes, static_cast<uint32_t>(s.tick));
  PutU32(bytes, s.marker);
  for (float f : {s.x, s.y, s.z, s.angle76, s.angle72}) PutF32(bytes, f);
  PutU32(bytes, s.poseRead);
  return bytes;
}

inline bool SameSample(const CameraSample& a, const CameraSample& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace tamrisk::session_test

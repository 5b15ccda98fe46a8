#include "session/track_reader.h"

#include <cstring>
#include <limits>
#include <new>

namespace tamrisk {
namespace {

bool InHeaderRange(int32_t value) { return value >= 0 && value <= kTrackHeaderValueMax; }

}  // namespace

bool RecordedTrack::Read(TrackSource& source) {
  uint64_t size = 0;
  if (!source.Size(size) || size < sizeof(TrackHeader)) return false;
  TrackHeader header;
  if (source.Read(&header, sizeof header) != sizeof header) return false;
  // The version is not checked: a later version keeps this layout or changes the magic.
  if (std::memcmp(header.magic, kTrackMagic, sizeof kTrackMagic) != 0) return false;
  // The rate goes on to the engine's tick rate, the pass limit to the rate divisor.
  if (!InHeaderRange(header.rate) || !InHeaderRange(header.passLimit)) return false;

  // Session ticks are i32, so a longer track cannot be addressed by tick.
  const uint64_t count = (size - sizeof(TrackHeader)) / sizeof(CameraSample);
  if (count > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return false;
  std::unique_ptr<CameraSample[]> samples;
  if (count > 0) {
    samples.reset(new (std::nothrow) CameraSample[count]);
    if (!samples) return false;
    const uint64_t bytes = count * sizeof(CameraSample);
    if (source.Read(samples.get(), bytes) != bytes) return false;
  }
  header_ = header;
  samples_ = std::move(samples);
  count_ = static_cast<uint32_t>(count);
  return true;
}

const CameraSample* RecordedTrack::SampleAt(int32_t tick) const {
  if (tick < 0 || static_cast<uint32_t>(tick) >= count_) return nullptr;
  return &samples_[tick];
}

}  // namespace tamrisk

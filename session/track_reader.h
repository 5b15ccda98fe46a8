#pragma once
// Reads a recorded camera track for a playback and keeps it. A file that is not
// a track, or one the process could not hold, is refused whole and leaves the
// track read before in place. Free of Windows so both builds test it.
#include <cstdint>
#include <memory>

#include "session/camera_track.h"

namespace tamrisk {

// An open file as the reader needs it; the Windows side wraps a handle, tests a
// byte string or a made-up size.
class TrackSource {
 public:
  virtual ~TrackSource() = default;
  // The file's size in bytes; false when it cannot be told.
  virtual bool Size(uint64_t& size) = 0;
  // Reads `size` bytes from the current position on; returns how many came.
  virtual uint64_t Read(void* destination, uint64_t size) = 0;
};

// Header values a track may carry: the engine's own range for its tick rate and pass limit.
inline constexpr int32_t kTrackHeaderValueMax = 100000;

class RecordedTrack {
 public:
  // Reads a whole track: at least a header with the track magic and rate and pass
  // limit in 0..kTrackHeaderValueMax, then every whole sample (trailing bytes that
  // do not fill one are ignored). False, with the previous track kept, for anything
  // else, for more samples than session ticks can number, a sample array that cannot
  // be allocated, or a short read.
  bool Read(TrackSource& source);

  // The sample of a session tick; null when the tick is negative or past the end.
  const CameraSample* SampleAt(int32_t tick) const;
  // The header of the last track read (all zero before any).
  const TrackHeader& Header() const { return header_; }
  uint32_t Count() const { return count_; }

 private:
  TrackHeader header_{};
  std::unique_ptr<CameraSample[]> samples_;
  uint32_t count_ = 0;
};

}  // namespace tamrisk

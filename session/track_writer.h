#pragma once
// Writes one camera track at a time: the header when it starts, then the
// buffered samples, one write per flush. A write that fails (a full disk, a
// short write) would misalign every later sample, so the first failure cuts the
// file back to its last whole sample, closes it and warns once; the rest of the
// run writes nothing. Free of Windows so both builds test it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/whole_append.h"
#include "session/camera_track.h"

namespace tamrisk {

// Receives the text of a session warning (without the "Session: " prefix).
using TrackWarning = std::function<void(std::wstring_view text)>;

class TrackWriter {
 public:
  // Room kept for samples between flushes: a playback flushes at 256 samples,
  // a recording after every one, so neither allocates while it runs.
  static constexpr size_t kReservedSamples = 256;

  explicit TrackWriter(TrackWarning warning) : warning_(std::move(warning)) {}

  // Closes the open track, if any, then starts a new one in `file` (created anew,
  // empty) and writes its header. A null `file` is one that could not be created:
  // the track then writes nothing. `path` names the file in the warning.
  void Start(std::unique_ptr<AppendTarget> file, std::wstring_view path, int32_t rate, int32_t passLimit);
  // Buffers a sample; dropped when no file is open. A full buffer (kReservedSamples)
  // is flushed first.
  void Append(const CameraSample& sample);
  // Writes the buffered samples in one write and empties the buffer.
  void Flush();
  // Flushes, then closes the file.
  void Close();

  bool IsOpen() const { return file_ != nullptr; }
  uint64_t BufferedBytes() const { return buffer_.size() * sizeof(CameraSample); }
  // The marker of the last sample appended since Start (also after Close); false when none.
  bool LastMarker(uint32_t& marker) const;

 private:
  // Writes `size` bytes at the end; on failure cuts back, closes and warns.
  bool Write(const char* data, uint64_t size);
  void Fail(uint64_t written);

  TrackWarning warning_;
  std::unique_ptr<AppendTarget> file_;
  std::wstring path_;
  std::vector<CameraSample> buffer_;
  uint64_t end_ = 0;
  int32_t lastTickOnDisk_ = -1;
  uint32_t lastMarker_ = 0;
  bool hasLastMarker_ = false;
};

}  // namespace tamrisk

#include "session/track_writer.h"

#include <cstring>

#include "session/session_log.h"

namespace tamrisk {
namespace {

// Largest single write; a whole number of samples.
constexpr uint64_t kWriteChunk = 0x40000000u;
static_assert(kWriteChunk % sizeof(CameraSample) == 0);

}  // namespace

void TrackWriter::Start(std::unique_ptr<AppendTarget> file, std::wstring_view path, int32_t rate, int32_t passLimit) {
  Close();
  file_ = std::move(file);
  path_.assign(path);
  buffer_.clear();
  buffer_.reserve(kReservedSamples);
  end_ = 0;
  lastTickOnDisk_ = -1;
  hasLastMarker_ = false;
  if (!file_) return;
  TrackHeader header;
  std::memcpy(header.magic, kTrackMagic, sizeof header.magic);
  header.version = kTrackVersion;
  header.rate = rate;
  header.passLimit = passLimit;
  header.reserved = 0;
  Write(reinterpret_cast<const char*>(&header), sizeof header);
}

void TrackWriter::Append(const CameraSample& sample) {
  lastMarker_ = sample.marker;
  hasLastMarker_ = true;
  if (!file_) return;
  // A full buffer is written rather than grown: appends never allocate, whatever
  // the caller's flush policy.
  if (buffer_.size() == buffer_.capacity()) Flush();
  if (file_) buffer_.push_back(sample);
}

void TrackWriter::Flush() {
  // The host and the file are both little-endian: samples go out as they lie in memory.
  if (file_ && !buffer_.empty() &&
      Write(reinterpret_cast<const char*>(buffer_.data()), buffer_.size() * sizeof(CameraSample)))
    lastTickOnDisk_ = buffer_.back().tick;
  buffer_.clear();
}

void TrackWriter::Close() {
  Flush();
  file_.reset();
}

bool TrackWriter::LastMarker(uint32_t& marker) const {
  if (hasLastMarker_) marker = lastMarker_;
  return hasLastMarker_;
}

bool TrackWriter::Write(const char* data, uint64_t size) {
  uint64_t written = 0;
  while (written < size) {
    const uint64_t left = size - written;
    const uint32_t chunk = static_cast<uint32_t>(left < kWriteChunk ? left : kWriteChunk);
    uint32_t done = 0, error = 0;
    const bool ok = file_->Write(data + written, chunk, done, error);
    written += done < chunk ? done : chunk;
    if (!ok || done < chunk) {
      Fail(written);
      return false;
    }
  }
  end_ += size;
  return true;
}

void TrackWriter::Fail(uint64_t written) {
  // Keep what went out whole: the header alone, or the header and whole samples.
  uint64_t keep = end_;
  int32_t lastTick = lastTickOnDisk_;
  if (end_ == 0) {
    if (written >= sizeof(TrackHeader)) keep = sizeof(TrackHeader);
  } else {
    const uint64_t whole = written / sizeof(CameraSample);
    keep += whole * sizeof(CameraSample);
    if (whole > 0) lastTick = buffer_[whole - 1].tick;
  }
  // A cut that fails leaves less than one sample of torn bytes, which a reader
  // ignores (it reads whole samples only), or a torn header, which it refuses.
  if (written > 0 && keep < end_ + written) file_->CutTo(keep);
  file_.reset();
  end_ = keep;
  lastTickOnDisk_ = lastTick;
  buffer_.clear();
  if (warning_)
    warning_(FormatSessionTextOf(kSessionLineLimit, L"cannot write %ls; the camera track ends at tick %d",
                                 path_.c_str(), lastTick));
}

}  // namespace tamrisk

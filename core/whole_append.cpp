/*
 * Appends pieces so that each stays in the file whole or is cut off again; end_ marks the end of
 * the last whole piece and moves only on success.
 */
#include "core/whole_append.h"

namespace tamrisk {

bool WholeAppender::Append(AppendTarget& file, std::string_view piece, uint32_t& error) {
  error = kShortWrite;
  if (cutPending_) {
    if (!file.CutTo(end_)) return false;
    cutPending_ = false;
  }
  uint64_t written = 0;
  while (written < piece.size()) {
    const uint64_t left = piece.size() - written;
    // Write takes a 32-bit size, so bigger pieces go out in 1 GiB chunks.
    const uint32_t chunk = left > 0x40000000u ? 0x40000000u : static_cast<uint32_t>(left);
    uint32_t done = 0;
    uint32_t failure = kShortWrite;
    const bool ok = file.Write(piece.data() + written, chunk, done, failure);
    written += done;
    if (!ok || done < chunk) {
      error = ok ? kShortWrite : failure;
      // With nothing written there is no torn end to cut.
      if (written > 0 && !file.CutTo(end_)) cutPending_ = true;
      return false;
    }
  }
  end_ += written;
  return true;
}

}  // namespace tamrisk

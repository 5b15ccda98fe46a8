/*
 * Hashes a frame, stores its image on request and ends with the CSV row.
 */
#include "session/capture_output.h"

#include "session/bmp_file.h"
#include "session/capture_config.h"
#include "session/frame_hash.h"

namespace tamrisk {

uint64_t WriteCapture(CaptureFiles& files, int32_t tick, const FrameImage& frame, bool image) {
  const uint64_t hash = FrameHash(frame.pixels, frame.size);
  bool written = false;
  if (image) {
    const auto header = BmpHeader(frame.width, frame.height, frame.stride);
    written = files.WriteImage(tick, header.data(), header.size(), frame.pixels, frame.size);
  }
  // Takes written, not image, so a failed image write shows as 0 while the row keeps its hash.
  const CaptureRow row = FormatCaptureRow(tick, frame.width, frame.height, hash, written);
  files.AppendRow(row.text, row.length);
  return hash;
}

}  // namespace tamrisk

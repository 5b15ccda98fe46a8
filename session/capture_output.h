#pragma once
// What one captured frame leaves: its BMP first (for a listed tick), then its
// CSV row, whose image column says whether the BMP was written whole.
#include <cstddef>
#include <cstdint>

#include "session/capture_readback.h"

namespace tamrisk {

// The files a capture writes to (the game's own; tests pass fakes).
class CaptureFiles {
 public:
  virtual ~CaptureFiles() = default;
  // Writes the tick's image file from both parts. True only when every byte was
  // written; a file that was created but not completed must not be left behind.
  virtual bool WriteImage(int32_t tick, const uint8_t* header, size_t headerSize, const uint8_t* pixels,
                          size_t pixelSize) = 0;
  // Appends one row to the CSV file.
  virtual void AppendRow(const char* text, size_t length) = 0;
};

// Hashes the frame, writes the image when it is due and then the row. Returns
// the hash it wrote.
uint64_t WriteCapture(CaptureFiles& files, int32_t tick, const FrameImage& frame, bool image);

}  // namespace tamrisk

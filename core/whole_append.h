#pragma once
// Appends that leave a file holding whole pieces only (a log line, a report
// window's rows): a piece that cannot be written whole, because the disk is full
// or the write came back short, is cut back off the file, so a reader never meets
// half a line glued to the next one. Free of Windows so both builds test it.
#include <cstdint>
#include <string>
#include <string_view>

namespace tamrisk {

// One open file as the appender needs it; the Windows side wraps a handle, tests
// a string with chosen failures.
class AppendTarget {
 public:
  virtual ~AppendTarget() = default;
  // Writes at the current position; false on failure with the system's error code.
  // `written` tells how much went out, also on failure.
  virtual bool Write(const char* data, uint32_t size, uint32_t& written, uint32_t& error) = 0;
  // Cuts the file to `size` bytes and moves the position there.
  virtual bool CutTo(uint64_t size) = 0;
};

// The error reported for a write that claimed success but wrote less than asked.
inline constexpr uint32_t kShortWrite = 0;

class WholeAppender {
 public:
  // `end` is where the file ends now (0 for a new file).
  explicit WholeAppender(uint64_t end = 0) : end_(end) {}

  // True when the whole piece is in the file; false when it was dropped, with
  // `error` set. A failed cut is tried again before the next piece, and that
  // piece is dropped too while the file still holds a torn end.
  bool Append(AppendTarget& file, std::string_view piece, uint32_t& error);

  uint64_t End() const { return end_; }

 private:
  uint64_t end_;
  bool cutPending_ = false;
};

}  // namespace tamrisk

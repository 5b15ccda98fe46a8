#pragma once
// A file handle as the whole-piece appender's target.
#include <windows.h>

#include <string>

#include "core/whole_append.h"

namespace tamrisk {

class HandleTarget : public AppendTarget {
 public:
  // The handle needs write access (FILE_WRITE_DATA) to be cut back; it is closed
  // with the target when `owned`.
  HandleTarget(HANDLE file, bool owned) : file_(file), owned_(owned) {}
  ~HandleTarget() override;
  HandleTarget(const HandleTarget&) = delete;
  HandleTarget& operator=(const HandleTarget&) = delete;

  bool Write(const char* data, uint32_t size, uint32_t& written, uint32_t& error) override;
  bool CutTo(uint64_t size) override;

 private:
  HANDLE file_;
  bool owned_;
};

// Moves the handle's position to the end of its file and returns that offset (0 on failure).
uint64_t SeekToEnd(HANDLE file);

// "error 112: There is not enough space on the disk" in UTF-8, or "error 112" alone.
std::string SystemErrorText(uint32_t error);

}  // namespace tamrisk

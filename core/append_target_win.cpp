/*
 * Carries out the appender's writes and cuts on a Win32 file handle, and words system errors for
 * the log. A failed write still reports the bytes that got through, which tells the caller how
 * much there is to cut back.
 */
#include "core/append_target_win.h"

#include "core/wide_text.h"

namespace tamrisk {

HandleTarget::~HandleTarget() {
  if (owned_) CloseHandle(file_);
}

bool HandleTarget::Write(const char* data, uint32_t size, uint32_t& written, uint32_t& error) {
  DWORD done = 0;
  const bool ok = WriteFile(file_, data, size, &done, nullptr) != FALSE;
  written = done;
  if (!ok) error = GetLastError();
  return ok;
}

bool HandleTarget::CutTo(uint64_t size) {
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(size);
  // The position moves along with the end, so the next write continues at the cut.
  return SetFilePointerEx(file_, at, nullptr, FILE_BEGIN) && SetEndOfFile(file_);
}

uint64_t SeekToEnd(HANDLE file) {
  LARGE_INTEGER zero{}, end{};
  return SetFilePointerEx(file, zero, &end, FILE_END) ? static_cast<uint64_t>(end.QuadPart) : 0;
}

std::string SystemErrorText(uint32_t error) {
  std::string text = "error " + std::to_string(error);
  wchar_t message[256];
  // No arguments are passed, so placeholders in the message must be left unexpanded.
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, message,
                                256, nullptr);
  while (length > 0 && (message[length - 1] == L'\r' || message[length - 1] == L'\n' || message[length - 1] == L'.' ||
                        message[length - 1] == L' '))
    --length;
  if (length > 0) text += ": " + WideToUtf8(std::wstring_view(message, length));
  return text;
}

}  // namespace tamrisk

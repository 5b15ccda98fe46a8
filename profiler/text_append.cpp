/*
 * Holds the less frequent paths of text building: printf-style appending, buffer growth and number
 * formatting through the standard library.
 */
#include "profiler/text_append.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace tamrisk {

void AppendFormat(std::string& out, const char* format, ...) {
  char small[256];
  va_list args;
  va_start(args, format);
  va_list again;
  // The first vsnprintf uses up args, so a second pass needs its own copy.
  va_copy(again, args);
  const int length = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (length < 0) {
    va_end(again);
    return;
  }
  // The length leaves out the terminating null: 255 characters still fit, 256 take the second
  // pass.
  if (static_cast<size_t>(length) < sizeof small) {
    out.append(small, static_cast<size_t>(length));
  } else {
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(length) + 1);
    std::vsnprintf(out.data() + at, static_cast<size_t>(length) + 1, format, again);
    out.resize(at + static_cast<size_t>(length));
  }
  va_end(again);
}

void TextBuffer::Grow(size_t n) {
  // Doubles until n bytes fit: at 4096 bytes with 4000 used, a request for 5000 passes over 8192
  // (4192 free) and gets 16384.
  size_t capacity = bytes_.size() < 4096 ? 4096 : bytes_.size() * 2;
  while (capacity - size_ < n) capacity *= 2;
  bytes_.resize(capacity);
}

namespace text {

char* PutFixedSlow(char* out, double value, int precision) {
  // Infinities and NaNs as the C library spells them ("inf", "-nan", ...).
  if (!std::isfinite(value)) {
    const int length = std::snprintf(out, kFixedRoom, "%.*f", precision, value);
    return out + (length > 0 ? length : 0);
  }
  const std::to_chars_result result =
      std::to_chars(out, out + kFixedRoom, value, std::chars_format::fixed, precision);
  return result.ec == std::errc() ? result.ptr : out;
}

}  // namespace text
}  // namespace tamrisk

/*
 * Copies the game's wide strings out of its memory through the reader it is given, and converts
 * text between UTF-16 and wchar_t.
 */
#include "session/host_string.h"

#include <cstring>

namespace tamrisk {

HostText ReadHostString(HostReader read, uintptr_t address) {
  uint8_t object[kHostStringBytes];
  if (address == 0 || !read(reinterpret_cast<const void*>(address), object, sizeof object)) return {};
  uint64_t size = 0, capacity = 0;
  std::memcpy(&size, object + 16, 8);
  std::memcpy(&capacity, object + 24, 8);
  if (size == 0 || size > kHostStringLongest) return {};
  HostText text(size, u'\0');
  if (capacity < 8) {
    // The inline area holds 7 units and a terminator, so a larger size means these bytes are no
    // valid string.
    if (size > 7) return {};
    std::memcpy(text.data(), object, size * 2);
    return text;
  }
  uintptr_t characters = 0;
  std::memcpy(&characters, object, 8);
  if (characters == 0 || !read(reinterpret_cast<const void*>(characters), text.data(), size * 2)) return {};
  return text;
}

HostText ToHostText(std::wstring_view text) {
  HostText out;
  out.reserve(text.size());
  // Nothing is lost on Windows, where wchar_t is 16 bits wide too; surrogate pairs pass through as
  // two units.
  for (wchar_t c : text) out.push_back(static_cast<char16_t>(c));
  return out;
}

std::wstring FromHostText(std::u16string_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (char16_t c : text) out.push_back(static_cast<wchar_t>(c));
  return out;
}

}  // namespace tamrisk

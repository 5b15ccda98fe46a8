#include "standin/engine/host_string.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "standin/image/game_symbols.h"

namespace standin {

void AssignHostString(HostWString& string, const std::wstring& text) {
  game_WStringAssign(&string, text.c_str(), text.size());
}

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

}  // namespace standin

using standin::HostWString;

// The assign's body after its prologue: copies length characters and a
// terminator, growing to the heap when they do not fit. The characters may
// lie inside the string itself. A zeroed object counts as an empty string.
extern "C" HostWString* game_WStringAssignAt(HostWString* string, const wchar_t* chars, std::uint64_t length) {
  const bool onHeap = string->capacity > HostWString::kInlineCapacity;
  if (!onHeap) string->capacity = HostWString::kInlineCapacity;
  if (length <= string->capacity) {
    wchar_t* target = onHeap ? string->heapChars : string->inlineChars;
    std::memmove(target, chars, length * sizeof(wchar_t));
    target[length] = 0;
    string->size = length;
    return string;
  }
  // Grow by half at least, to a capacity of the form 8n - 1 as the runtime does.
  const std::uint64_t grown = std::max<std::uint64_t>(length | 7, string->capacity + string->capacity / 2);
  wchar_t* storage = new wchar_t[grown + 1];
  std::memcpy(storage, chars, length * sizeof(wchar_t));
  storage[length] = 0;
  if (onHeap) delete[] string->heapChars;
  string->heapChars = storage;
  string->size = length;
  string->capacity = grown;
  return string;
}

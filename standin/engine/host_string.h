#pragma once
// The game's wide strings (its C++ runtime's std::wstring, 32 bytes): up to 7
// characters and the terminator live inside the object, longer texts on the
// heap. The game changes them only through its assign function (RVA
// 0x077240), which plugins call too.
#include <cstddef>
#include <cstdint>
#include <string>

namespace standin {

struct HostWString {
  static constexpr std::uint64_t kInlineCapacity = 7;

  union {
    wchar_t inlineChars[8];         // 0: while capacity < 8
    wchar_t* heapChars;             // 0: otherwise
  };
  std::uint64_t size = 0;           // 16: characters, without the terminator
  std::uint64_t capacity = kInlineCapacity;  // 24: characters that fit, without the terminator

  HostWString() : inlineChars{} {}

  const wchar_t* Chars() const { return capacity > kInlineCapacity ? heapChars : inlineChars; }
  std::wstring Text() const { return std::wstring(Chars(), size); }
};

static_assert(sizeof(HostWString) == 32);
static_assert(offsetof(HostWString, size) == 16 && offsetof(HostWString, capacity) == 24);

// Sets the string's text through the game's assign site.
void AssignHostString(HostWString& string, const std::wstring& text);

// A wide text (a path) as UTF-8, for the game's printed lines.
std::string Utf8(const std::wstring& text);

}  // namespace standin

/*
 * Converts text between UTF-8 and the platform's wide strings, and formats narrow text through a
 * fixed buffer. Both conversions work one code point at a time: decode, check, then encode with
 * AppendCodePoint or AppendUtf8. They differ on bad input, since Utf8ToWide inserts a replacement
 * character and goes on while WideToUtf8 drops everything and returns an empty string. Whether
 * surrogate pairs are used is settled at compile time by the size of wchar_t.
 */
#include "core/wide_text.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>

namespace tamrisk {

std::string FormatNarrow(const char* format, ...) {
  char buffer[2048];
  va_list args;
  va_start(args, format);
  const int written = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (written < 0) return {};
  // vsnprintf returns the length the full text needs, which can exceed the buffer, so it can't be
  // used as the string's size unchecked.
  return std::string(buffer, static_cast<size_t>(written) < sizeof buffer ? written : sizeof buffer - 1);
}

namespace {

void AppendCodePoint(std::wstring& out, char32_t cp) {
  if constexpr (sizeof(wchar_t) == 2) {
    if (cp >= 0x10000) {
      // U+1F600 becomes 0xF600 here, whose upper bits give 0xD83D and lower ten bits 0xDE00.
      cp -= 0x10000;
      out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
      return;
    }
  }
  out.push_back(static_cast<wchar_t>(cp));
}

// Expects a checked code point of at most 0x10FFFF. U+00E9 takes the two-byte branch and gives C3
// A9.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

std::wstring Utf8ToWide(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte's top bits tell how many continuation bytes follow; -1 marks a byte that can't
    // start a sequence, such as a stray continuation byte.
    int extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : -1;
    char32_t cp = extra == 0 ? lead : extra == 1 ? (lead & 0x1F) : extra == 2 ? (lead & 0x0F) : (lead & 0x07);
    bool valid = extra >= 0;
    for (int k = 1; valid && k <= extra; ++k) {
      if (i + k >= text.size()) { valid = false; break; }
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) { valid = false; break; }
      cp = (cp << 6) | (next & 0x3F);
    }
    if (!valid || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(static_cast<wchar_t>(0xFFFD));  // replacement for a malformed sequence
      // Only one byte is skipped, so the next one gets its own chance as a lead: E2 41 gives a
      // replacement and then A.
      ++i;
      continue;
    }
    AppendCodePoint(out, cp);
    i += extra + 1;
  }
  return out;
}

std::string WideToUtf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = static_cast<char32_t>(text[i]);
    if constexpr (sizeof(wchar_t) == 2) {
      if (cp >= 0xD800 && cp <= 0xDBFF) {
        if (i + 1 >= text.size()) return {};
        const char32_t low = static_cast<char32_t>(text[i + 1]);
        if (low < 0xDC00 || low > 0xDFFF) return {};
        // Reverses AppendCodePoint: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
        return {};
      }
    } else if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
      return {};
    }
    AppendUtf8(out, cp);
  }
  return out;
}

std::wstring WidenAscii(std::string_view text) {
  // Each byte is widened by value and not decoded, so text beyond ASCII belongs in Utf8ToWide.
  return std::wstring(text.begin(), text.end());
}

}  // namespace tamrisk

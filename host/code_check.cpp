/*
 * Compares code bytes with wildcard patterns, parses those patterns from text and resolves rel32
 * operands; ClassifyCode compares up to twice, first from byte 0, then from the resume offset.
 */
#include "host/code_check.h"

#include <cstring>

namespace tamrisk {

bool MatchPatternFrom(const uint8_t* code, const CodePattern& pattern, size_t from) {
  for (size_t i = from; i < pattern.size(); ++i)
    if (pattern[i] >= 0 && code[i] != static_cast<uint8_t>(pattern[i])) return false;
  return true;
}

// Unreadable code is rejected before any byte is touched. With a resume offset of 5, bytes 1 to 4
// are ignored once byte 0 is E9; an offset of 0 rules out chaining.
int ClassifyCode(const uint8_t* code, bool readable, const CodePattern& pattern, size_t resume_offset) {
  if (!readable) return kCodeMismatch;
  if (MatchPatternFrom(code, pattern, 0)) return kCodeOriginal;
  // A 5-byte jump written by another mod can only have changed the bytes before the resume offset.
  if (resume_offset > 4 && resume_offset < pattern.size() && code[0] == 0xE9 &&
      MatchPatternFrom(code, pattern, resume_offset))
    return kCodeChainable;
  return kCodeMismatch;
}

std::wstring HookOriginName(int check_result) {
  return check_result == kCodeChainable ? L"already hooked by another mod (chained)" : L"original";
}

CodePattern PatternOf(std::string_view text) {
  CodePattern pattern;
  // Setting bit 0x20 folds letter case: "8B" gives 8 * 16 + 11 = 139.
  auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  for (size_t i = 0; i + 1 < text.size(); i += 3)
    pattern.push_back(text[i] == '?' ? -1 : digit(text[i]) * 16 + digit(text[i + 1]));
  return pattern;
}

uintptr_t Rel32Target(const void* operand, const void* next_instruction) {
  int32_t displacement;
  // Copied because the operand need not be aligned; the signed type allows targets behind the
  // instruction.
  std::memcpy(&displacement, operand, sizeof displacement);
  return reinterpret_cast<uintptr_t>(next_instruction) + static_cast<intptr_t>(displacement);
}

}  // namespace tamrisk

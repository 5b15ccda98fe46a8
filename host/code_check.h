#pragma once
// Checks that the host's machine code at an address is the supported build's:
// byte patterns with wildcards, the case of a function that another mod has
// already hooked with a relative jump, and the resolution of rel32 operands.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tamrisk {

// One entry per byte: 0..255 must match, -1 matches anything (addresses, displacements).
using CodePattern = std::vector<int>;

// A function of the host that a feature checks before it hooks or patches it.
struct CodeSite {
  const wchar_t* name;   // what a mismatch reason names
  uint32_t rva;
  CodePattern pattern;
  size_t resumeOffset;   // first instruction boundary at or after byte 5; 0: exact match only
  // False while the pattern is the stand-in game's own prologue of the known
  // length: the supported build's bytes at this site have not been transcribed yet.
  bool confirmed = true;
};

// A rel32 or rip-relative operand of checked code that must reach a fixed RVA.
struct OperandCheck {
  uint32_t operandRva;  // the 32-bit displacement
  uint32_t nextRva;     // the end of its instruction, which the displacement is relative to
  uint32_t targetRva;
};

// Results of CheckPatched.
enum PatchCheck : int {
  kCodeOriginal = 0,       // matches the whole pattern
  kCodeChainable = 1,      // another mod's E9 jump in front of intact code
  kCodeMismatch = 2,
};

// Committed, readable, not a guard page, and the region reaches address + length.
bool IsReadable(const void* address, size_t length);

// IsReadable over the pattern's length, then every non-wildcard entry equal.
bool MatchCode(const void* address, const CodePattern& pattern);

// kCodeOriginal, kCodeChainable or kCodeMismatch; `resume_offset` is the first
// instruction boundary at or after byte 5 of the pattern.
int CheckPatched(const void* address, const CodePattern& pattern, size_t resume_offset);

// "already hooked by another mod (chained)" for kCodeChainable, "original" otherwise.
std::wstring HookOriginName(int check_result);

// The next instruction's address plus the signed 32-bit value at the operand.
uintptr_t Rel32Target(const void* operand, const void* next_instruction);

// "48 8B ?? 05": two hex digits per byte, "??" for any byte, separated by
// single spaces, as patterns are written down from disassembly.
CodePattern PatternOf(std::string_view text);

// The comparisons over bytes already known to be readable (or not), shared by
// MatchCode and CheckPatched. `code` must hold pattern.size() bytes when readable.
bool MatchPatternFrom(const uint8_t* code, const CodePattern& pattern, size_t from);
int ClassifyCode(const uint8_t* code, bool readable, const CodePattern& pattern, size_t resume_offset);

}  // namespace tamrisk

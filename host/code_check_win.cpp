/*
 * Vets host memory with VirtualQuery before reading it, so MatchCode and CheckPatched compare
 * bytes only after IsReadable accepts the pattern's whole length.
 */
#include <windows.h>

#include "host/code_check.h"

namespace tamrisk {
namespace {

constexpr DWORD kReadable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                            PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;  // 0xEE

}  // namespace

bool IsReadable(const void* address, size_t length) {
  MEMORY_BASIC_INFORMATION region;
  if (VirtualQuery(address, &region, sizeof region) == 0) return false;
  // PAGE_GUARD is a modifier set alongside a readable protection, so the mask alone would let it
  // through, and touching such a page raises an exception.
  if (region.State != MEM_COMMIT || (region.Protect & kReadable) == 0 || (region.Protect & PAGE_GUARD) != 0)
    return false;
  // A pattern may not run into the next region, even a readable one.
  const uintptr_t region_end = reinterpret_cast<uintptr_t>(region.BaseAddress) + region.RegionSize;
  return region_end >= reinterpret_cast<uintptr_t>(address) + length;
}

bool MatchCode(const void* address, const CodePattern& pattern) {
  return IsReadable(address, pattern.size()) &&
         MatchPatternFrom(static_cast<const uint8_t*>(address), pattern, 0);
}

// IsReadable's result goes in as a flag; when it is false, ClassifyCode returns kCodeMismatch
// without dereferencing the address.
int CheckPatched(const void* address, const CodePattern& pattern, size_t resume_offset) {
  return ClassifyCode(static_cast<const uint8_t*>(address), IsReadable(address, pattern.size()), pattern,
                      resume_offset);
}

}  // namespace tamrisk

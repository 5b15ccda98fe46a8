/*
 * Compares the return addresses of a captured stack with a list of functions, matching an address
 * to a function through its entry in the unwind tables.
 */
#include "standin/engine/stack_walk.h"

#include <windows.h>

namespace standin {
namespace {

// Whether address lies in the same function-table entry as function.
bool InFunction(DWORD64 address, const void* function) {
  DWORD64 base = 0;
  const RUNTIME_FUNCTION* entry = RtlLookupFunctionEntry(reinterpret_cast<DWORD64>(function), &base, nullptr);
  return entry && address >= base + entry->BeginAddress && address < base + entry->EndAddress;
}

}  // namespace

__attribute__((noinline)) bool StackWalkPassesThrough(std::initializer_list<const void*> functions) {
  void* frames[48];
  const USHORT count = RtlCaptureStackBackTrace(0, 48, frames, nullptr);
  const void* const* expected = functions.begin();
  for (USHORT i = 0; i < count; ++i) {
    if (expected == functions.end()) break;
    const auto at = reinterpret_cast<DWORD64>(frames[i]);
    if (InFunction(at, *expected)) {
      ++expected;
    } else if (expected != functions.begin()) {
      // Once the first function has matched, a frame outside the expected one breaks the run.
      // Before that, frames such as this function's own are skipped.
      return false;
    }
  }
  return functions.size() > 0 && expected == functions.end();
}

}  // namespace standin

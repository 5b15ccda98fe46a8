#pragma once
// The last step of every block of generated code: its pages become
// execute-read and the processor forgets any stale copy of them.
#include <windows.h>

#include <cstddef>

namespace tamrisk {

// 0 on success, else GetLastError of the failed protection change.
inline DWORD SealGeneratedCode(void* code, std::size_t size) {
  DWORD oldProtection = 0;
  if (!VirtualProtect(code, size, PAGE_EXECUTE_READ, &oldProtection)) return GetLastError();
  FlushInstructionCache(GetCurrentProcess(), code, size);
  return 0;
}

}  // namespace tamrisk

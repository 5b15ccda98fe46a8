#include <windows.h>

#include "host/guarded_memory.h"

extern "C" {
int tamrisk_guarded_copy(void* destination, const void* source, std::size_t count);
void tamrisk_guarded_copy_fault();

// Language handler of tamrisk_guarded_copy: it calls nothing, so every
// exception it sees was raised by the copy itself. Resuming at the fault label
// with the faulting context keeps its stack pointer, which the label expects.
EXCEPTION_DISPOSITION tamrisk_guarded_copy_handler(EXCEPTION_RECORD* record, void* /*establisherFrame*/,
                                                   CONTEXT* context, void* /*dispatcherContext*/) {
  constexpr DWORD kUnwindFlags = EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND | 0x20 /*target*/ | 0x40 /*collided*/;
  if ((record->ExceptionFlags & kUnwindFlags) != 0) return ExceptionContinueSearch;
  context->Rip = reinterpret_cast<DWORD64>(&tamrisk_guarded_copy_fault);
  return ExceptionContinueExecution;
}
}

namespace tamrisk {

bool GuardedRead(const void* hostAddress, void* destination, std::size_t byteCount) {
  if (hostAddress == nullptr) return false;
  return tamrisk_guarded_copy(destination, hostAddress, byteCount) != 0;
}

bool GuardedWrite(void* hostAddress, const void* source, std::size_t byteCount) {
  if (hostAddress == nullptr) return false;
  return tamrisk_guarded_copy(hostAddress, source, byteCount) != 0;
}

}  // namespace tamrisk

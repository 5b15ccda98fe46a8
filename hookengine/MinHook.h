#pragma once
// Inline function hooks for x86-64 Windows processes, with the conventional
// C interface: hooks are created disabled, each with a trampoline that runs
// the original code, and are enabled together while the process's other
// threads are suspended.

#ifdef _WIN32
#include <windows.h>
#else
typedef void* LPVOID;
#endif

typedef enum MH_STATUS {
  MH_UNKNOWN = -1,
  MH_OK = 0,
  MH_ERROR_ALREADY_INITIALIZED,
  MH_ERROR_NOT_INITIALIZED,
  MH_ERROR_ALREADY_CREATED,
  MH_ERROR_NOT_CREATED,
  MH_ERROR_ENABLED,
  MH_ERROR_DISABLED,
  MH_ERROR_NOT_EXECUTABLE,
  MH_ERROR_UNSUPPORTED_FUNCTION,
  MH_ERROR_MEMORY_ALLOC,
  MH_ERROR_MEMORY_PROTECT,
  MH_ERROR_MODULE_NOT_FOUND,
  MH_ERROR_FUNCTION_NOT_FOUND
} MH_STATUS;

// Pass to MH_EnableHook to enable every hook created so far.
#define MH_ALL_HOOKS NULL

#ifdef __cplusplus
extern "C" {
#endif

MH_STATUS MH_Initialize(void);

// Creates a disabled hook on `pTarget` that will send calls to `pDetour`;
// `*ppOriginal` (if given) receives the trampoline that runs the original code.
MH_STATUS MH_CreateHook(LPVOID pTarget, LPVOID pDetour, LPVOID* ppOriginal);

// Enables one hook, or all disabled ones with MH_ALL_HOOKS.
MH_STATUS MH_EnableHook(LPVOID pTarget);

// The enumerator's name; "(unknown)" for values outside the enumeration.
const char* MH_StatusToString(MH_STATUS status);

#ifdef __cplusplus
}
#endif

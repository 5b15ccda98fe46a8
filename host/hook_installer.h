#pragma once
// The features' interface to inline hooks: initialise the hook engine, create
// hooks (disabled), enable them all at once, with failures as reason texts.
#include <string>
#include <string_view>

namespace tamrisk {

// True when the engine is initialised now or already was.
bool HookInit(std::wstring& reason);

// Creates a disabled hook on `target` and stores its trampoline in `*trampoline`.
bool CreateHook(void* target, void* detour, void** trampoline, std::wstring_view name, std::wstring& reason);

// Writes every created hook's patch in one step.
bool EnableAllHooks(std::wstring& reason);

// The hook engine's name for a status, widened.
std::wstring HookStatusName(int status);

// "<call> failed: <status name>", the reason text of a failed hook-engine call.
std::wstring HookFailure(std::wstring_view call, int status);

}  // namespace tamrisk

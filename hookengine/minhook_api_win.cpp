// The C interface over the hook table, the near allocator and the thread freezer.
#include <windows.h>

#include <cstring>
#include <vector>

#include "hookengine/MinHook.h"
#include "hookengine/hook_table.h"
#include "hookengine/near_allocator_win.h"
#include "hookengine/thread_freezer_win.h"
#include "hookengine/trampoline_builder.h"

namespace tamrisk::hookengine {
namespace {

constexpr size_t kRelaySize = 16;  // FF 25 jump (14 bytes) padded to keep the trampoline aligned
constexpr size_t kCodeWindow = 32;

SRWLOCK g_lock = SRWLOCK_INIT;
bool g_initialized = false;

struct Engine {
  HookTable table;
  NearAllocator allocator;
};

Engine& TheEngine() {
  static Engine engine;
  return engine;
}

class LockGuard {
 public:
  LockGuard() { AcquireSRWLockExclusive(&g_lock); }
  ~LockGuard() { ReleaseSRWLockExclusive(&g_lock); }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;
};

constexpr DWORD kExecutable = PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
constexpr DWORD kReadableExecutable = PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;

bool IsExecutable(const void* address) {
  MEMORY_BASIC_INFORMATION region;
  if (address == nullptr || VirtualQuery(address, &region, sizeof region) == 0) return false;
  return region.State == MEM_COMMIT && (region.Protect & kExecutable) != 0 && (region.Protect & PAGE_GUARD) == 0;
}

// Copies up to kCodeWindow bytes of readable code, crossing into following
// regions while they stay readable; returns how many were copied.
size_t CopyCodeWindow(const uint8_t* address, uint8_t* out) {
  size_t copied = 0;
  while (copied < kCodeWindow) {
    MEMORY_BASIC_INFORMATION region;
    if (VirtualQuery(address + copied, &region, sizeof region) == 0) break;
    if (region.State != MEM_COMMIT || (region.Protect & kReadableExecutable) == 0 || (region.Protect & PAGE_GUARD))
      break;
    const uint8_t* region_end = static_cast<const uint8_t*>(region.BaseAddress) + region.RegionSize;
    size_t take = static_cast<size_t>(region_end - (address + copied));
    if (take > kCodeWindow - copied) take = kCodeWindow - copied;
    std::memcpy(out + copied, address + copied, take);
    copied += take;
  }
  return copied;
}

MH_STATUS CreateLocked(uint8_t* target, void* detour, void** original) {
  Engine& engine = TheEngine();
  const uint64_t target_address = reinterpret_cast<uint64_t>(target);
  if (engine.table.Find(target_address) != nullptr) return MH_ERROR_ALREADY_CREATED;
  if (!IsExecutable(target) || !IsExecutable(detour)) return MH_ERROR_NOT_EXECUTABLE;

  uint8_t code[kCodeWindow];
  const size_t available = CopyCodeWindow(target, code);
  uint8_t* slot = engine.allocator.AllocateSlot(target_address);
  if (slot == nullptr) return MH_ERROR_MEMORY_ALLOC;

  const uint64_t relay = reinterpret_cast<uint64_t>(slot);
  const uint64_t trampoline_address = relay + kRelaySize;
  const Trampoline trampoline = BuildTrampoline(code, available, target_address, trampoline_address);
  if (!trampoline.ok()) {
    engine.allocator.ReleaseLastSlot(slot);
    return MH_ERROR_UNSUPPORTED_FUNCTION;
  }

  uint8_t slot_bytes[kHookSlotSize];
  std::memset(slot_bytes, 0xCC, sizeof slot_bytes);
  WriteAbsoluteJump(slot_bytes, reinterpret_cast<uint64_t>(detour));
  std::memcpy(slot_bytes + kRelaySize, trampoline.code, trampoline.size);
  if (!WriteCode(slot, slot_bytes, kRelaySize + trampoline.size)) {
    engine.allocator.ReleaseLastSlot(slot);
    return MH_ERROR_MEMORY_PROTECT;
  }

  engine.table.Add(MakeHookEntry(target_address, code, reinterpret_cast<uint64_t>(detour), relay,
                                 trampoline_address, trampoline));
  if (original != nullptr) *original = reinterpret_cast<void*>(trampoline_address);
  return MH_OK;
}

// Threads stopped inside replaced bytes continue at the same instruction in the trampoline.
// Runs while the other threads are suspended: no allocation, no logging.
void RelocateStoppedThreads(const ThreadFreezer& freezer, HookEntry* const* hooks, size_t hook_count) {
  for (size_t i = 0; i < freezer.count(); ++i) {
    if (!freezer.suspended(i)) continue;
    CONTEXT context;
    std::memset(&context, 0, sizeof context);
    context.ContextFlags = CONTEXT_CONTROL;
    if (!GetThreadContext(freezer.thread(i), &context)) continue;
    for (size_t h = 0; h < hook_count; ++h) {
      const uint64_t moved = RelocateInstructionPointer(*hooks[h], context.Rip);
      if (moved == context.Rip) continue;
      context.Rip = moved;
      SetThreadContext(freezer.thread(i), &context);
      break;
    }
  }
}

// Writes every pending patch; runs while the other threads are suspended, so it
// neither allocates nor logs. The trampolines reproduce the bytes seen at
// creation: a target that changed since (another installer got there first)
// refuses the whole batch before anything is written.
MH_STATUS PatchWhileFrozen(const ThreadFreezer& freezer, HookEntry* const* hooks, size_t hook_count,
                           DWORD* old_protection) {
  size_t unprotected = 0;
  const auto restore = [&] {
    for (size_t i = unprotected; i-- > 0;) {
      DWORD ignored = 0;
      VirtualProtect(reinterpret_cast<void*>(hooks[i]->target), kPatchSize, old_protection[i], &ignored);
    }
  };
  // Writable first, so the comparison also reads a target someone left unreadable.
  for (; unprotected < hook_count; ++unprotected) {
    if (!VirtualProtect(reinterpret_cast<void*>(hooks[unprotected]->target), kPatchSize, PAGE_EXECUTE_READWRITE,
                        &old_protection[unprotected])) {
      restore();
      return MH_ERROR_MEMORY_PROTECT;
    }
  }
  for (size_t i = 0; i < hook_count; ++i) {
    const HookEntry& hook = *hooks[i];
    if (std::memcmp(reinterpret_cast<const void*>(hook.target), hook.original, hook.replaced_length) != 0) {
      restore();
      return MH_ERROR_UNSUPPORTED_FUNCTION;
    }
  }
  RelocateStoppedThreads(freezer, hooks, hook_count);
  for (size_t i = 0; i < hook_count; ++i) {
    std::memcpy(reinterpret_cast<void*>(hooks[i]->target), hooks[i]->patch, kPatchSize);
    FlushInstructionCache(GetCurrentProcess(), reinterpret_cast<void*>(hooks[i]->target), kPatchSize);
  }
  restore();
  return MH_OK;
}

MH_STATUS EnableLocked(void* target) {
  Engine& engine = TheEngine();
  std::vector<HookEntry*> pending;
  if (target == MH_ALL_HOOKS) {
    pending.reserve(engine.table.entries().size());
    for (HookEntry& entry : engine.table.entries())
      if (!entry.enabled) pending.push_back(&entry);
  } else {
    HookEntry* entry = engine.table.Find(reinterpret_cast<uint64_t>(target));
    if (entry == nullptr) return MH_ERROR_NOT_CREATED;
    if (entry->enabled) return MH_ERROR_ENABLED;
    pending.push_back(entry);
  }
  if (pending.empty()) return MH_OK;

  // Everything that may allocate or take a lock happens before the threads stop.
  std::vector<DWORD> old_protection(pending.size(), 0);
  ThreadFreezer freezer;
  if (!freezer.Collect()) return MH_ERROR_MEMORY_ALLOC;

  // With every other thread stopped, nobody can change the targets or their page
  // protection between our check, our write and the restore.
  freezer.SuspendAll();
  const MH_STATUS status = PatchWhileFrozen(freezer, pending.data(), pending.size(), old_protection.data());
  freezer.ResumeAll();
  if (status != MH_OK) return status;
  for (HookEntry* hook : pending) hook->enabled = true;
  return MH_OK;
}

}  // namespace
}  // namespace tamrisk::hookengine

using namespace tamrisk::hookengine;

extern "C" MH_STATUS MH_Initialize(void) {
  LockGuard lock;
  if (g_initialized) return MH_ERROR_ALREADY_INITIALIZED;
  TheEngine();
  g_initialized = true;
  return MH_OK;
}

extern "C" MH_STATUS MH_CreateHook(LPVOID pTarget, LPVOID pDetour, LPVOID* ppOriginal) {
  LockGuard lock;
  if (!g_initialized) return MH_ERROR_NOT_INITIALIZED;
  return CreateLocked(static_cast<uint8_t*>(pTarget), pDetour, ppOriginal);
}

extern "C" MH_STATUS MH_EnableHook(LPVOID pTarget) {
  LockGuard lock;
  if (!g_initialized) return MH_ERROR_NOT_INITIALIZED;
  return EnableLocked(pTarget);
}

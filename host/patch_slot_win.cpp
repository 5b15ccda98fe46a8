/*
 * Stores a pointer into a slot by making its page writable just for the store, then putting the
 * earlier protection back.
 */
#include <windows.h>

#include "host/patch_slot.h"

namespace tamrisk {

bool WriteSlot(void* slot, const void* value) {
  DWORD oldProtection = 0;
  if (!VirtualProtect(slot, sizeof(void*), PAGE_READWRITE, &oldProtection)) return false;
  __atomic_store_n(static_cast<const void**>(slot), value, __ATOMIC_RELEASE);
  // VirtualProtect fails without a place to put the previous protection.
  DWORD ignored = 0;
  VirtualProtect(slot, sizeof(void*), oldProtection, &ignored);
  return true;
}

}  // namespace tamrisk

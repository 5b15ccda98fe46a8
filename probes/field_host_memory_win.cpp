/*
 * Supplies the field code with guarded reads and writes and with page-based table storage, by
 * forwarding to the guarded memory functions and the Windows virtual memory calls.
 */
#include <windows.h>

#include "host/guarded_memory.h"
#include "probes/field_host_memory_win.h"

namespace tamrisk {
namespace {

class Guarded final : public HostMemory {
 public:
  bool Read(uint64_t address, void* destination, size_t byteCount) const override {
    return GuardedRead(reinterpret_cast<const void*>(address), destination, byteCount);
  }
  bool Write(uint64_t address, const void* source, size_t byteCount) const override {
    return GuardedWrite(reinterpret_cast<void*>(address), source, byteCount);
  }
};

void* Allocate(size_t bytes) { return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE); }
// MEM_RELEASE frees the whole reservation and demands a size of 0, so the byte count is ignored.
void Release(void* block, size_t) { VirtualFree(block, 0, MEM_RELEASE); }

}  // namespace

const HostMemory& GuardedHostMemory() {
  static const Guarded memory;
  return memory;
}

TableAllocator VirtualTableAllocator() { return {Allocate, Release}; }

}  // namespace tamrisk

#pragma once
// The stack sampler's walk over a suspended thread's context: which module an
// address lies in, the unwind entry covering it, and the step rules. The walk
// runs while the target is suspended (it may hold the heap or loader lock), so
// nothing here allocates, locks or logs.
#include <cstddef>
#include <cstdint>
#include <string>

namespace tamrisk {

// One entry of an image's exception directory.
struct UnwindEntry {
  uint32_t begin;
  uint32_t end;
  uint32_t unwindInfo;
};
static_assert(sizeof(UnwindEntry) == 12);

struct SamplerModule {
  uint64_t base = 0;
  uint32_t size = 0;
  const UnwindEntry* functions = nullptr;  // none: the module has no usable exception directory
  uint32_t functionCount = 0;
  std::wstring path;
};

// The exception directory of a mapped 64-bit image (headers read within imageSize);
// false, leaving the outputs alone, unless it is a valid PE32+ image with one.
bool ReadUnwindTable(const uint8_t* base, uint32_t imageSize, const UnwindEntry*& table, uint32_t& count);

// Index of the module containing address in a base-sorted table, or -1.
ptrdiff_t FindSamplerModule(const SamplerModule* modules, size_t count, uint64_t address);

// The entry with begin ≤ rva < end in a table sorted by address, or none.
const UnwindEntry* FindUnwindEntry(const UnwindEntry* table, uint32_t count, uint32_t rva);

// The part of the target's stack a walk may read: low ≤ sp ≤ high − 512.
struct StackWindow {
  uint64_t low = 0;
  uint64_t high = 0;
  bool Contains(uint64_t sp) const { return sp >= low && high >= 512 && sp <= high - 512; }
};

// Walks from the frame's registers into out (at most max addresses, innermost
// first) and returns how many were stored. Frame gives Ip(), Sp(),
// Set(ip, sp), Unwind(moduleBase, entry) (one step with the image's unwind data)
// and ReadStack(sp) (8 bytes at a checked stack address).
template <typename Frame>
size_t WalkStack(Frame& frame, const SamplerModule* modules, size_t moduleCount, StackWindow window, uint64_t* out,
                 size_t max) {
  size_t n = 0;
  bool innermost = true;
  while (n < max) {
    const uint64_t pc = frame.Ip();
    if (pc == 0) break;
    out[n++] = pc;
    const ptrdiff_t m = FindSamplerModule(modules, moduleCount, pc);
    if (m < 0) break;
    const SamplerModule& module = modules[m];
    const UnwindEntry* entry =
        module.functions ? FindUnwindEntry(module.functions, module.functionCount, static_cast<uint32_t>(pc - module.base))
                         : nullptr;
    if (entry != nullptr) {
      frame.Unwind(module.base, entry);
    } else if (innermost) {
      // A leaf function keeps no frame: its return address is at the stack pointer.
      const uint64_t sp = frame.Sp();
      if (!window.Contains(sp)) break;
      frame.Set(frame.ReadStack(sp), sp + 8);
    } else {
      break;
    }
    innermost = false;
    if (!window.Contains(frame.Sp())) break;
  }
  return n;
}

}  // namespace tamrisk

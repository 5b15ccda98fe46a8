#pragma once
// A thread's own copy of a variable placed in the image's TLS template (a
// section sorted between the runtime's .tls$AAA and .tls$ZZZ, such as
// ".tls$TAMRISK"), reached through the thread's TLS block pointers (TEB +
// 0x58) and _tls_index: a few loads, where mingw's emulated thread_local costs
// a call per access. Works in a DLL loaded after the game's threads started,
// on Windows since Vista and under wine. Every thread's copy starts zeroed.
#include <windows.h>

#include <cstdint>

extern "C" {
extern ULONG _tls_index;
extern const IMAGE_TLS_DIRECTORY _tls_used;
}

namespace tamrisk {

template <typename T>
inline T& ThisThreadCopyOf(T& templateVariable) {
  const auto offset = reinterpret_cast<uintptr_t>(&templateVariable) - _tls_used.StartAddressOfRawData;
  char** blocks;
  asm("movq %%gs:0x58, %0" : "=r"(blocks));
  return *reinterpret_cast<T*>(blocks[_tls_index] + offset);
}

}  // namespace tamrisk

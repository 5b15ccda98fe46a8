#pragma once
// Copies from and to host memory that may be unmapped or protected: an access
// fault ends the copy with false instead of reaching the game. A fault part
// way leaves the destination partly written.
#include <cstddef>

namespace tamrisk {

#if defined(_WIN32)
bool GuardedRead(const void* hostAddress, void* destination, std::size_t byteCount);
bool GuardedWrite(void* hostAddress, const void* source, std::size_t byteCount);
#endif

}  // namespace tamrisk

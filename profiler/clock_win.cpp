/*
 * Measures the time-stamp counter's frequency against the performance counter and hands it to
 * SetClockFrequency; the calling thread sleeps for the measurement.
 */
#include <cpuid.h>
#include <windows.h>

#include "profiler/clock.h"

namespace tamrisk {

void CalibrateClock() {
  bool invariant = false;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  __cpuid(0x80000000u, eax, ebx, ecx, edx);
  // The highest extended leaf is checked before leaf 0x80000007 is read.
  if (eax >= 0x80000007u) {
    __cpuid(0x80000007u, eax, ebx, ecx, edx);
    invariant = (edx >> 8) & 1;
  }

  LARGE_INTEGER frequency{}, counter0{}, counter1{};
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&counter0);
  const uint64_t tsc0 = ReadTsc();
  Sleep(250);
  QueryPerformanceCounter(&counter1);
  const uint64_t tsc1 = ReadTsc();

  double measured = 0;
  if (frequency.QuadPart > 0) {
    const double seconds = static_cast<double>(counter1.QuadPart - counter0.QuadPart) / frequency.QuadPart;
    // 750,000,000 ticks in 0.25 s give 3e9; otherwise 0 stays, which keeps the earlier frequency.
    if (seconds > 0 && tsc1 > tsc0) measured = static_cast<double>(tsc1 - tsc0) / seconds;
  }
  SetClockFrequency(measured, invariant);
}

}  // namespace tamrisk

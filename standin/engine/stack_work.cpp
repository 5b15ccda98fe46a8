#include "standin/engine/stack_work.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "standin/engine/engine_loop.h"
#include "standin/engine/synthetic_work.h"
#include "standin/image/game_symbols.h"

extern "C" {
void standin_LeafSpin(std::uint64_t untilTsc);
extern const unsigned char standin_LeafSpinEnd[];
void standin_CallWithoutUnwind(int micros, void (*work)(int));
extern const unsigned char standin_CallWithoutUnwindEnd[];
}

namespace standin {
namespace {

using Spin = void (*)(std::uint64_t);

double g_tscPerMicro = 0;
Spin g_anonSpin = nullptr;
std::uint64_t g_anonSize = 0;

double TscPerMicro() {
  if (g_tscPerMicro > 0) return g_tscPerMicro;
  LARGE_INTEGER frequency, q0, q1;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&q0);
  const std::uint64_t t0 = __builtin_ia32_rdtsc();
  do QueryPerformanceCounter(&q1);
  while (q1.QuadPart - q0.QuadPart < frequency.QuadPart / 200);  // 5 ms
  const std::uint64_t t1 = __builtin_ia32_rdtsc();
  const double micros = static_cast<double>(q1.QuadPart - q0.QuadPart) * 1e6 / static_cast<double>(frequency.QuadPart);
  g_tscPerMicro = static_cast<double>(t1 - t0) / micros;
  return g_tscPerMicro;
}

std::uint64_t Until(int micros) { return __builtin_ia32_rdtsc() + static_cast<std::uint64_t>(micros * TscPerMicro()); }

// A copy of the leaf in memory no module maps.
Spin AnonSpin() {
  if (g_anonSpin != nullptr) return g_anonSpin;
  const auto* code = reinterpret_cast<const unsigned char*>(&standin_LeafSpin);
  g_anonSize = static_cast<std::uint64_t>(standin_LeafSpinEnd - code);
  void* memory = VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE);
  if (memory == nullptr) return nullptr;
  std::memcpy(memory, code, g_anonSize);
  FlushInstructionCache(GetCurrentProcess(), memory, g_anonSize);
  g_anonSpin = reinterpret_cast<Spin>(memory);
  return g_anonSpin;
}

// The leaf's caller, with unwind data of its own: a walk steps from the leaf
// to here through the stack and goes on from here with the tables.
__attribute__((noinline)) void RunLeafWork(int micros) {
  standin_LeafSpin(Until(micros));
  asm volatile("" ::: "memory");  // a call, not a jump: this frame stays on the stack
}

void Range(const char* name, std::uint64_t begin, std::uint64_t end) {
  std::printf(" %s=%llu %s_end=%llu", name, static_cast<unsigned long long>(begin), name,
              static_cast<unsigned long long>(end));
}

// The function's extent from its unwind entry (the image's exception directory).
void FunctionRange(const char* name, const void* function) {
  DWORD64 base = 0;
  const RUNTIME_FUNCTION* entry = RtlLookupFunctionEntry(reinterpret_cast<DWORD64>(function), &base, nullptr);
  Range(name, entry ? base + entry->BeginAddress : 0, entry ? base + entry->EndAddress : 0);
}

}  // namespace

void RunStackWork(const Options& options) {
  if (options.leafWorkMicros > 0) RunLeafWork(options.leafWorkMicros);
  if (options.noUnwindWorkMicros > 0) standin_CallWithoutUnwind(options.noUnwindWorkMicros, DoSyntheticWork);
  if (options.anonWorkMicros > 0) {
    if (const Spin spin = AnonSpin()) spin(Until(options.anonWorkMicros));
  }
}

void PrintStackWorkSummary() {
  std::printf("standin:");
  const auto leaf = reinterpret_cast<std::uint64_t>(&standin_LeafSpin);
  Range("stack_leaf", leaf, reinterpret_cast<std::uint64_t>(standin_LeafSpinEnd));
  Range("stack_no_unwind", reinterpret_cast<std::uint64_t>(&standin_CallWithoutUnwind),
        reinterpret_cast<std::uint64_t>(standin_CallWithoutUnwindEnd));
  const auto anon = reinterpret_cast<std::uint64_t>(g_anonSpin);
  Range("stack_anon", anon, anon ? anon + g_anonSize : 0);
  FunctionRange("stack_leaf_caller", reinterpret_cast<const void*>(&RunLeafWork));
  FunctionRange("stack_run_pass", reinterpret_cast<const void*>(&game_cEngine_RunPass));
  FunctionRange("stack_run_engine", reinterpret_cast<const void*>(&RunEngine));
  std::printf("\n");
}

}  // namespace standin

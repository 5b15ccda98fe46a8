// The hook engine on generated functions in this process: relocation cases,
// chaining behind another hook, and enabling while other threads run the code.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

#include "hookengine/MinHook.h"
#include "tests/hookengine/code_buffer_win.h"

namespace tamrisk::hookengine {
namespace {

using test::CodeBuffer;
using test::Concat;
using test::Le;
using test::Rel32;
using Int64Fn = int64_t (*)(int64_t);
using IntFn = int (*)(int);

// Generated machine code changes these bytes where the compiler cannot see it, so the volatile
// read forces a fresh load on each call. Without it a polling loop could keep testing one stale
// value.
template <typename T>
T Volatile(const uint8_t* at) {
  return *reinterpret_cast<const volatile T*>(at);
}

// Bounded wait for a condition another thread makes true; false if it never does.
template <typename Condition>
bool WaitUntil(Condition condition) {
  // At least 1 ms per pass gives the other thread roughly ten seconds or more before the test
  // gives up.
  for (int i = 0; i < 10000; ++i) {
    if (condition()) return true;
    Sleep(1);
  }
  return condition();
}

// Must run before anything initialises the engine in this process.
TEST(HookEngineBeforeInit, RefusesEverythingUntilInitialised) {
  // The array is not executable either, yet the expected status is the uninitialised one, so that
  // check has to come first.
  uint8_t code[16] = {0xC3};
  EXPECT_EQ(MH_CreateHook(code, code, nullptr), MH_ERROR_NOT_INITIALIZED);
  EXPECT_EQ(MH_EnableHook(MH_ALL_HOOKS), MH_ERROR_NOT_INITIALIZED);
  ASSERT_EQ(MH_Initialize(), MH_OK);
  EXPECT_EQ(MH_Initialize(), MH_ERROR_ALREADY_INITIALIZED);
}

class HookEngineTest : public ::testing::Test {
 protected:
  // The result is ignored because an earlier test may already have initialised the engine, which
  // then reports MH_ERROR_ALREADY_INITIALIZED.
  static void SetUpTestSuite() { MH_Initialize(); }
  void SetUp() override { ASSERT_TRUE(buffer.ok()); }
  CodeBuffer buffer;
};

// MH_CreateHook stores the trampoline address here. The detour is a plain function with the
// target's signature, so a global is its only way to reach the original.
Int64Fn g_rip_original;
int64_t RipDetour(int64_t x) { return g_rip_original(x) * 2; }

TEST_F(HookEngineTest, RipRelativePrologueReadsTheSameData) {
  uint8_t* global = buffer.Data();
  *reinterpret_cast<int64_t*>(global) = 40;
  // The load is 7 bytes long and its displacement counts from the next instruction, hence Rel32(f,
  // 7, global). The 5-byte patch cuts through it, so the trampoline needs the whole load with a
  // recomputed displacement.
  uint8_t* f = buffer.Code();
  // mov rax, [rip+global]; add rax, rcx; ret
  CodeBuffer::Write(f, Concat({{0x48, 0x8B, 0x05}, Rel32(f, 7, global), {0x48, 0x01, 0xC8, 0xC3}}));
  const auto fn = reinterpret_cast<Int64Fn>(f);
  ASSERT_EQ(fn(2), 42);

  ASSERT_EQ(MH_CreateHook(f, reinterpret_cast<void*>(&RipDetour), reinterpret_cast<void**>(&g_rip_original)), MH_OK);
  EXPECT_EQ(fn(2), 42) << "created hooks start disabled";
  EXPECT_EQ(g_rip_original(2), 42);
  ASSERT_EQ(MH_EnableHook(f), MH_OK);
  // 0xE9 is the opcode of a jump with a 32-bit relative displacement, so the patch is live in the
  // function itself.
  EXPECT_EQ(f[0], 0xE9);
  EXPECT_EQ(fn(2), 84);
  *reinterpret_cast<int64_t*>(global) = 50;
  // (50 + 1) * 2 = 102. A trampoline holding a copy of the old value 40 would give 82 instead.
  EXPECT_EQ(fn(1), 102) << "the trampoline reads the original global";
}

IntFn g_call_original;
int CallDetour(int x) { return g_call_original(x) + 100; }

TEST_F(HookEngineTest, RelativeCallInCopiedBytes) {
  // The helper sets only eax, so the argument in ecx survives for the add that follows the call.
  uint8_t* helper = buffer.Code();
  CodeBuffer::Write(helper, {0xB8, 0x07, 0x00, 0x00, 0x00, 0xC3});  // mov eax, 7; ret
  uint8_t* f = buffer.Code();
  // call helper; add eax, ecx; ret
  CodeBuffer::Write(f, Concat({{0xE8}, Rel32(f, 5, helper), {0x01, 0xC8, 0xC3}}));
  const auto fn = reinterpret_cast<IntFn>(f);
  ASSERT_EQ(fn(1), 8);
  ASSERT_EQ(MH_CreateHook(f, reinterpret_cast<void*>(&CallDetour), reinterpret_cast<void**>(&g_call_original)), MH_OK);
  ASSERT_EQ(MH_EnableHook(f), MH_OK);
  // The call fills exactly the 5 replaced bytes. From the trampoline it must still reach the
  // helper and then return to continue at f + 5: 7 + 1 + 100 = 108.
  EXPECT_EQ(fn(1), 108);
  EXPECT_EQ(g_call_original(5), 12);
}

IntFn g_chain_original;
const uint8_t* g_mod_counter;
int g_count_before, g_count_after;
// Sampling the other mod's counter on both sides of the original call shows the order in which the
// two hooks run, which the return value alone cannot prove.
int ChainDetour(int x) {
  g_count_before = Volatile<int>(g_mod_counter);
  const int result = g_chain_original(x);
  g_count_after = Volatile<int>(g_mod_counter);
  return result + 1000;
}

TEST_F(HookEngineTest, ChainsInFrontOfAnotherModsJump) {
  uint8_t* counter = buffer.Data();
  g_mod_counter = counter;
  uint8_t* f = buffer.Code();
  CodeBuffer::Write(f, {0xB8, 0x05, 0x00, 0x00, 0x00, 0x01, 0xC8, 0xC3});  // mov eax, 5; add eax, ecx; ret
  // The other mod: count the call, run the replaced "mov eax, 5", continue in the function.
  uint8_t* mod = buffer.Code();
  // The increment takes 6 bytes and the mov 5, so the closing jump sits at mod + 11. It lands on f
  // + 5, the "add eax, ecx" that the other mod's patch left intact.
  CodeBuffer::Write(mod, Concat({{0xFF, 0x05}, Rel32(mod, 6, counter), {0xB8, 0x05, 0x00, 0x00, 0x00, 0xE9},
                                 Rel32(mod + 11, 5, f + 5)}));
  CodeBuffer::Write(f, Concat({{0xE9}, Rel32(f, 5, mod)}));
  const auto fn = reinterpret_cast<IntFn>(f);
  ASSERT_EQ(fn(1), 6);
  ASSERT_EQ(Volatile<int>(counter), 1);

  ASSERT_EQ(MH_CreateHook(f, reinterpret_cast<void*>(&ChainDetour), reinterpret_cast<void**>(&g_chain_original)),
            MH_OK);
  ASSERT_EQ(MH_EnableHook(f), MH_OK);
  // The path is our detour, the trampoline, the other mod's code, then f + 5: 5 + 2 + 1000 = 1007.
  EXPECT_EQ(fn(2), 1007);
  EXPECT_EQ(g_count_before, 1) << "our detour runs first";
  EXPECT_EQ(g_count_after, 2) << "then the other mod's hook, through our trampoline";
}

IntFn g_absolute_original;
int AbsoluteDetour(int x) { return g_absolute_original(x) * 10; }

TEST_F(HookEngineTest, FunctionStartingWithAbsoluteJump) {
  uint8_t* real = buffer.Code();
  CodeBuffer::Write(real, {0x8D, 0x41, 0x03, 0xC3});  // lea eax, [rcx+3]; ret
  uint8_t* f = buffer.Code();
  // The 6-byte jump reads its destination from the 8 bytes right behind it, at f + 6. Our patch
  // covers only f to f + 4, so the relocated jump can still read that address in place.
  CodeBuffer::Write(f, Concat({{0xFF, 0x25, 0, 0, 0, 0}, Le(reinterpret_cast<uint64_t>(real))}));
  const auto fn = reinterpret_cast<IntFn>(f);
  ASSERT_EQ(fn(1), 4);
  ASSERT_EQ(MH_CreateHook(f, reinterpret_cast<void*>(&AbsoluteDetour), reinterpret_cast<void**>(&g_absolute_original)),
            MH_OK);
  ASSERT_EQ(MH_EnableHook(f), MH_OK);
  EXPECT_EQ(fn(1), 40);
}

TEST_F(HookEngineTest, StatusErrors) {
  uint8_t* f = buffer.Code();
  // A 3-byte lea and two nops make exactly the 5 bytes a patch needs, ending on an instruction
  // boundary.
  CodeBuffer::Write(f, {0x8D, 0x41, 0x01, 0x90, 0x90, 0xC3});
  uint8_t* detour = buffer.Code();
  CodeBuffer::Write(detour, {0x31, 0xC0, 0xC3});
  void* original = nullptr;
  ASSERT_EQ(MH_CreateHook(f, detour, &original), MH_OK);
  EXPECT_EQ(MH_CreateHook(f, detour, &original), MH_ERROR_ALREADY_CREATED);
  // Hooks are found by their exact target address; one byte further in is a different, unknown
  // target.
  EXPECT_EQ(MH_EnableHook(f + 1), MH_ERROR_NOT_CREATED);
  ASSERT_EQ(MH_EnableHook(f), MH_OK);
  EXPECT_EQ(MH_EnableHook(f), MH_ERROR_ENABLED);

  // Decodable instructions in ordinary static data: the refusal comes from the memory protection
  // and not from the bytes.
  alignas(16) static uint8_t data[16] = {0x90, 0x90, 0x90, 0x90, 0x90, 0xC3};
  EXPECT_EQ(MH_CreateHook(data, detour, &original), MH_ERROR_NOT_EXECUTABLE);

  uint8_t* spin = buffer.Code();
  CodeBuffer::Write(spin, {0xEB, 0xFE});  // jumps to itself: cannot be moved
  EXPECT_EQ(MH_CreateHook(spin, detour, &original), MH_ERROR_UNSUPPORTED_FUNCTION);
  // The refused creation must leave no entry behind, so enabling that target finds nothing.
  EXPECT_EQ(MH_EnableHook(spin), MH_ERROR_NOT_CREATED);
}

TEST_F(HookEngineTest, RefusesToEnableWhenTheCodeChangedSinceCreation) {
  uint8_t* f = buffer.Code();
  CodeBuffer::Write(f, {0x8D, 0x41, 0x01, 0x90, 0x90, 0xC3});
  uint8_t* detour = buffer.Code();
  CodeBuffer::Write(detour, {0x31, 0xC0, 0xC3});
  void* original = nullptr;
  ASSERT_EQ(MH_CreateHook(f, detour, &original), MH_OK);
  // Only the lea's displacement changes, from 1 to 2. Instruction lengths stay the same, so only a
  // comparison of the bytes themselves can notice it. Enabling anyway would leave a trampoline
  // that runs the old instruction.
  CodeBuffer::Write(f, {0x8D, 0x41, 0x02});
  EXPECT_EQ(MH_EnableHook(f), MH_ERROR_UNSUPPORTED_FUNCTION);
  EXPECT_EQ(f[0], 0x8D) << "nothing written";
  CodeBuffer::Write(f, {0x8D, 0x41, 0x01});  // restored, so enabling all hooks later succeeds
  EXPECT_EQ(MH_EnableHook(f), MH_OK);
}

TEST_F(HookEngineTest, EnableAllHooksWritesEveryPendingPatch) {
  uint8_t* detour = buffer.Code();
  CodeBuffer::Write(detour, {0xB8, 0x2A, 0x00, 0x00, 0x00, 0xC3});  // return 42
  uint8_t* first = buffer.Code();
  uint8_t* second = buffer.Code();
  for (uint8_t* f : {first, second}) {
    CodeBuffer::Write(f, {0x8D, 0x41, 0x01, 0x90, 0x90, 0xC3});
    // A null third argument is accepted when the detour does not need the original.
    ASSERT_EQ(MH_CreateHook(f, detour, nullptr), MH_OK);
  }
  ASSERT_EQ(MH_EnableHook(MH_ALL_HOOKS), MH_OK);
  // The unpatched function would return 1 + 1 = 2, so 42 can only come from the detour.
  EXPECT_EQ(reinterpret_cast<IntFn>(first)(1), 42);
  EXPECT_EQ(reinterpret_cast<IntFn>(second)(1), 42);
  EXPECT_EQ(MH_EnableHook(MH_ALL_HOOKS), MH_OK) << "nothing left to enable";
}

// Another thread (another mod, another installer) keeps switching the target's
// page between execute-read and execute-read-write while hooks are enabled: the
// patch must be written while that thread is stopped, never into a page it has
// just made read-only again.
struct ProtectionToggler {
  // Stays null until the test picks its first target; the toggling thread spins without touching
  // memory until then.
  std::atomic<uint8_t*> page{nullptr};
  std::atomic<bool> stop{false};
  // Counts finished rounds, which lets the test confirm that the thread is really working on the
  // current page.
  std::atomic<int64_t> toggles{0};
};

DWORD WINAPI ToggleProtection(void* parameter) {
  auto* state = static_cast<ProtectionToggler*>(parameter);
  while (!state->stop.load()) {
    uint8_t* page = state->page.load();
    if (page == nullptr) continue;
    DWORD old = 0;
    // The one-byte size still changes the whole page holding that byte. Each round ends in
    // execute-read, so a patch written at the wrong moment would hit a page that is not writable.
    VirtualProtect(page, 1, PAGE_EXECUTE_READ, &old);
    VirtualProtect(page, 1, PAGE_EXECUTE_READWRITE, &old);
    VirtualProtect(page, 1, PAGE_EXECUTE_READ, &old);
    state->toggles.fetch_add(1);
  }
  return 0;
}

TEST_F(HookEngineTest, EnablingWhileAnotherThreadTogglesThePageProtection) {
  uint8_t* detour = buffer.Code();
  CodeBuffer::Write(detour, {0xB8, 0x2A, 0x00, 0x00, 0x00, 0xC3});  // return 42
  constexpr int kRounds = 60;
  uint8_t* targets[kRounds];
  // All targets are written before the toggling thread exists, so these writes cannot collide with
  // a protection change.
  for (uint8_t*& f : targets) {
    f = buffer.Code();
    CodeBuffer::Write(f, {0x8D, 0x41, 0x01, 0x90, 0x90, 0xC3});  // lea eax, [rcx+1]; nops; ret
  }
  ProtectionToggler state;
  HANDLE thread = CreateThread(nullptr, 0, &ToggleProtection, &state, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  for (uint8_t* f : targets) {
    state.page = f;
    const int64_t before = state.toggles.load();
    // This waits for three more finished rounds. The first may have started on the previous page,
    // which leaves at least two complete rounds on this one.
    ASSERT_TRUE(WaitUntil([&] { return state.toggles.load() > before + 2; }));
    ASSERT_EQ(MH_CreateHook(f, detour, nullptr), MH_OK);
    ASSERT_EQ(MH_EnableHook(MH_ALL_HOOKS), MH_OK);
    EXPECT_EQ(reinterpret_cast<IntFn>(f)(1), 42);
  }
  state.stop = true;
  EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
  CloseHandle(thread);
}

// A thread stopped inside the replaced bytes must continue in the trampoline.
TEST_F(HookEngineTest, ThreadStoppedInsidePatchMovesToTrampoline) {
  // All four cells come from the same buffer as the code, since the generated instructions address
  // them with 32-bit displacements.
  uint8_t* counter = buffer.Data();
  uint8_t* stop = buffer.Data();
  uint8_t* seen = buffer.Data();
  uint8_t* trampoline_slot = buffer.Data();
  // spin: 5 nops; lock inc [counter]; cmp byte [stop], 0; je spin; ret
  uint8_t* spin = buffer.Code();
  // Offsets: nops 0 to 4, inc at 5, cmp at 12, je at 19, ret at 21, 22 bytes in all. The je
  // displacement 0xEB is -21, counted from offset 21, so it returns to offset 0.
  CodeBuffer::Write(spin, Concat({{0x90, 0x90, 0x90, 0x90, 0x90, 0xF0, 0xFF, 0x05}, Rel32(spin + 5, 7, counter),
                                  {0x80, 0x3D}, Rel32(spin + 12, 7, stop), {0x00, 0x74, 0xEB, 0xC3}}));
  // detour: mov byte [seen], 1; jmp [trampoline_slot] — no stack use, so the loop may pass it forever.
  uint8_t* detour = buffer.Code();
  CodeBuffer::Write(detour, Concat({{0xC6, 0x05}, Rel32(detour, 7, seen), {0x01, 0xFF, 0x25},
                                    Rel32(detour + 7, 6, trampoline_slot)}));

  // The loop serves directly as the thread's entry point; it ignores its parameter, and its ret
  // ends the thread.
  HANDLE thread = CreateThread(nullptr, 0, reinterpret_cast<LPTHREAD_START_ROUTINE>(spin), nullptr, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  // A nonzero counter proves the thread has left the system's startup code and is in the loop,
  // which the range check on Rip below depends on.
  ASSERT_TRUE(WaitUntil([&] { return Volatile<uint32_t>(counter) > 0; }));
  ASSERT_NE(SuspendThread(thread), static_cast<DWORD>(-1));
  CONTEXT context{};
  context.ContextFlags = CONTEXT_CONTROL;
  ASSERT_TRUE(GetThreadContext(thread, &context));
  ASSERT_GE(context.Rip, reinterpret_cast<DWORD64>(spin));
  ASSERT_LT(context.Rip, reinterpret_cast<DWORD64>(spin + 22));
  // Moving the thread here is harmless because the loop keeps nothing in registers or flags from
  // one pass to the next.
  context.Rip = reinterpret_cast<DWORD64>(spin + 2);  // the third nop: inside the bytes the patch replaces
  ASSERT_TRUE(SetThreadContext(thread, &context));

  void* trampoline = nullptr;
  // The slot is filled after creation, which yields the trampoline address, and before enabling,
  // which makes the detour reachable.
  ASSERT_EQ(MH_CreateHook(spin, detour, &trampoline), MH_OK);
  *reinterpret_cast<void**>(trampoline_slot) = trampoline;
  ASSERT_EQ(MH_EnableHook(spin), MH_OK);

  // The test still holds its own suspension, so the thread has not run since the hook was enabled
  // and its context shows exactly where the engine put it.
  context.ContextFlags = CONTEXT_CONTROL;
  ASSERT_TRUE(GetThreadContext(thread, &context));
  // The nops are one byte each and are copied unchanged, so offset 2 in the function matches
  // offset 2 in the trampoline.
  EXPECT_EQ(context.Rip, reinterpret_cast<DWORD64>(trampoline) + 2);
  ResumeThread(thread);
  // The thread finishes the copied nops, continues at spin + 5, and meets the patch only when je
  // takes it back to the start. That pass sets the flag.
  EXPECT_TRUE(WaitUntil([&] { return Volatile<uint8_t>(seen) == 1; })) << "the loop now runs through the detour";
  *reinterpret_cast<volatile uint8_t*>(stop) = 1;
  EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
  CloseHandle(thread);
}

struct CallerState {
  static constexpr int kFunctions = 16;
  // Filled completely before the thread starts and not changed afterwards, so it needs no
  // synchronisation.
  IntFn functions[kFunctions];
  std::atomic<bool> stop{false};
  std::atomic<int> wrong_results{0};
  // Counts passes over the whole array, so one step stands for 16 function calls.
  std::atomic<int64_t> calls{0};
};

DWORD WINAPI CallInLoop(void* parameter) {
  auto* state = static_cast<CallerState*>(parameter);
  int x = 0;
  while (!state->stop.load(std::memory_order_relaxed)) {
    // The detours only count and jump on, so x + 1 is the right answer with or without a hook. Any
    // other value means the thread ran damaged or half-written code.
    for (IntFn fn : state->functions)
      if (fn(x) != x + 1) state->wrong_results.fetch_add(1);
    ++x;
    state->calls.fetch_add(1, std::memory_order_relaxed);
  }
  return 0;
}

TEST_F(HookEngineTest, EnablingWhileAnotherThreadRunsThroughTheTargets) {
  CallerState state;
  uint8_t* counters[CallerState::kFunctions];
  for (int i = 0; i < CallerState::kFunctions; ++i) {
    uint8_t* f = buffer.Code();
    // The patch ends inside the lea at offset 3, so all 6 bytes up to the ret must move, and the
    // running thread can be stopped at several boundaries inside the replaced bytes.
    CodeBuffer::Write(f, {0x90, 0x90, 0x90, 0x8D, 0x41, 0x01, 0xC3});  // three nops; lea eax, [rcx+1]; ret
    state.functions[i] = reinterpret_cast<IntFn>(f);
  }
  HANDLE thread = CreateThread(nullptr, 0, &CallInLoop, &state, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return state.calls.load() > 1000; }));

  for (int i = 0; i < CallerState::kFunctions; ++i) {
    // detour: lock inc dword [counter]; jmp [trampoline_slot]
    counters[i] = buffer.Data();
    uint8_t* slot = buffer.Data();
    uint8_t* detour = buffer.Code();
    // The increment leaves the argument in ecx alone and the jump leaves the stack alone, so the
    // trampoline runs as if the caller had called it directly.
    CodeBuffer::Write(detour, Concat({{0xF0, 0xFF, 0x05}, Rel32(detour, 7, counters[i]), {0xFF, 0x25},
                                      Rel32(detour + 7, 6, slot)}));
    void* trampoline = nullptr;
    // Creation, slot, enabling: the order matters because the other thread may enter the detour as
    // soon as the patch is live and would jump through an empty slot.
    ASSERT_EQ(MH_CreateHook(reinterpret_cast<void*>(state.functions[i]), detour, &trampoline), MH_OK);
    *reinterpret_cast<void**>(slot) = trampoline;
    ASSERT_EQ(MH_EnableHook(reinterpret_cast<void*>(state.functions[i])), MH_OK);
  }
  // Stopping right after the last enable could end the thread before it reached that hook. Waiting
  // for every counter proves each patch was run by the live thread.
  const bool all_reached = WaitUntil([&] {
    for (uint8_t* counter : counters)
      if (Volatile<uint32_t>(counter) == 0) return false;
    return true;
  });
  state.stop = true;
  EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
  CloseHandle(thread);
  EXPECT_TRUE(all_reached);
  EXPECT_EQ(state.wrong_results.load(), 0);
}

}  // namespace
}  // namespace tamrisk::hookengine

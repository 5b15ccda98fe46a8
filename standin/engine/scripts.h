#pragma once
// Scripts: the game's AngelScript executions in each tick's UpdateScripts,
// through the host's script Prepare (RVA 0x30DA90, the caller's context at
// +0xC8, the function's name) and Execute (RVA 0x64DA60, which marks the
// context running at +0x40 and runs slot 5 of its script object at +0x30),
// and AngelScript's shared read lock (RVAs 0x759200 and 0x759220: a semaphore
// at +0x28 taken and given back through the game's imports of
// WaitForSingleObjectEx and ReleaseSemaphore).
#include <cstddef>
#include <cstdint>

namespace standin {

// The host's narrow strings (its C++ runtime's std::string, 32 bytes): up to
// 15 characters and the terminator inside, longer texts on the heap.
struct HostString {
  static constexpr std::uint64_t kInlineCapacity = 15;

  union {
    char inlineChars[16];           // 0: while capacity < 16
    char* heapChars;                // 0: otherwise
  };
  std::uint64_t size = 0;           // 16
  std::uint64_t capacity = kInlineCapacity;  // 24

  HostString() : inlineChars{} {}
  const char* Chars() const { return capacity > kInlineCapacity ? heapChars : inlineChars; }
};
static_assert(sizeof(HostString) == 32);
static_assert(offsetof(HostString, size) == 16 && offsetof(HostString, capacity) == 24);

struct ScriptModule {               // the object at context +136
  std::uint8_t unused0[16];
  HostString name;                  // 16
};

struct ScriptFunction {             // the object at context +144
  std::uint8_t unused0[8];
  HostString declaration;           // 8
};

struct ScriptContext;
struct ScriptCaller;

struct ScriptRunner {               // the object at context +0x30; slot 5 runs the script
  const void* const* vtable;
  // The stand-in's own:
  ScriptContext* context;           // whose script this is
  int workMicros;                   // busy work of one run
  ScriptCaller* nested;             // prepared and executed from inside the run (null: none)
};

struct ScriptContext {              // asIScriptContext
  std::uint8_t unused0[48];
  ScriptRunner* runner;             // 48 (0x30)
  std::uint8_t unused56[8];
  std::uint8_t running;             // 64 (0x40): set by Execute
  std::uint8_t unused65[71];
  ScriptModule* module;             // 136 (null: none)
  ScriptFunction* function;         // 144 (null: none)
  // The stand-in's own:
  std::uint64_t executions;         // runs that reached Execute's body
};

struct ScriptCaller {               // the game's object that prepares its context
  std::uint8_t unused0[0xC8];
  ScriptContext* context;           // 0xC8
  // The stand-in's own:
  HostString name;                  // the function's name it passes to Prepare
  std::uint64_t prepares;
};

struct ScriptLock {                 // asCThreadReadWriteLock
  std::uint8_t writeLock[40];       // 0: a critical section, not taken here
  void* readLocks;                  // 40 (0x28): the semaphore of the shared side
};

static_assert(offsetof(ScriptModule, name) == 16 && offsetof(ScriptFunction, declaration) == 8);
static_assert(offsetof(ScriptContext, runner) == 0x30 && offsetof(ScriptContext, running) == 0x40);
static_assert(offsetof(ScriptContext, module) == 136 && offsetof(ScriptContext, function) == 144);
static_assert(offsetof(ScriptCaller, context) == 0xC8 && offsetof(ScriptLock, readLocks) == 0x28);

// The UpdateScripts zone of a tick: the game's synthetic work, then per round
// of --scripts a Prepare/Execute pair of each main-thread script (their
// names short, long, with a comma, and null), an Execute without a Prepare and
// one whose script prepares and executes another inside it; --script-worker
// pairs on a worker thread, which the tick waits for; --script-locks shared
// acquire/release pairs.
void UpdateScripts();

// Ends the worker thread (when it was started).
void StopScripts();

// --script-bench: ns per Prepare/Execute pair and per lock call (half a pair),
// best of five rounds, on this thread.
struct ScriptBenchTimes {
  double executeNanos = 0;
  double lockNanos = 0;
};
ScriptBenchTimes TimeScriptCalls(std::int64_t calls);
void PrintScriptBench(std::int64_t calls, const ScriptBenchTimes& base, const ScriptBenchTimes& hooked);

// "standin: script_prepares= script_tick= script_worker= script_long= script_null= script_lone= script_outer=
// script_inner= lock_pairs=".
void PrintScriptSummary();

}  // namespace standin

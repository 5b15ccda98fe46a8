#pragma once
// What the render side finds when it reads the game's data while a tick may
// be changing it (faults), and counts that show each render path ran. The
// structures a frame reads carry a write mark: the writer raises busy and
// bumps the version around each change, a reader notes the mark before it
// reads and compares after.
#include <atomic>
#include <cstdint>

namespace standin {

struct RenderChecks {
  // Faults:
  std::atomic<std::uint64_t> dead{0};       // a freed (poisoned) object or storage read
  std::atomic<std::uint64_t> torn{0};       // a structure changed while it was read
  std::atomic<std::uint64_t> frustum{0};    // the frustum changed within a frame's culling
  std::atomic<std::uint64_t> order{0};      // an object's moves applied out of their order
  std::atomic<std::uint64_t> tickState{0};  // an effect object's step ran off the main thread during a tick
  // Paths:
  std::atomic<std::uint64_t> containerUpdates{0};  // container manager updates (culling)
  std::atomic<std::uint64_t> objectsDrawn{0};      // visible renderables drawn
  std::atomic<std::uint64_t> glowDrawn{0};         // glow entries drawn
  std::atomic<std::uint64_t> outlinesDrawn{0};     // outline entries drawn
  std::atomic<std::uint64_t> guiCommandsDrawn{0};  // GUI commands drawn
  std::atomic<std::uint64_t> effectSteps{0};       // effect objects' slot 33 calls
  std::atomic<std::uint64_t> movesApplied{0};      // moved-object method calls that applied a move
  std::atomic<std::uint64_t> deletions{0};         // objects deleted through slot 0
  std::atomic<std::uint64_t> queries{0};           // container queries
  std::atomic<std::uint64_t> mutations{0};         // changes made by --mutate
  std::atomic<std::uint64_t> naiveFrames{0};       // RenderAll calls run by --naive-overlap's thread
};

RenderChecks& Checks();

inline void Count(std::atomic<std::uint64_t>& counter, std::uint64_t n = 1) {
  counter.fetch_add(n, std::memory_order_relaxed);
}

// Lives inside the structure it marks (and is poisoned with it).
struct WriteMark {
  std::atomic<std::uint32_t> busy{0};
  std::atomic<std::uint32_t> version{0};
};

class WriteScope {
 public:
  explicit WriteScope(WriteMark& mark) : mark_(mark) {
    mark_.busy.store(1, std::memory_order_relaxed);
    mark_.version.fetch_add(1, std::memory_order_acq_rel);
  }
  ~WriteScope() {
    mark_.version.fetch_add(1, std::memory_order_acq_rel);
    mark_.busy.store(0, std::memory_order_release);
  }
  WriteScope(const WriteScope&) = delete;
  WriteScope& operator=(const WriteScope&) = delete;

 private:
  WriteMark& mark_;
};

// A read of a marked structure: Intact() is false (and counted torn, or dead
// when the mark itself was freed) when a writer was busy at either end or the
// version moved in between.
class ReadScope {
 public:
  explicit ReadScope(const WriteMark& mark);
  bool Intact();

 private:
  const WriteMark& mark_;
  std::uint32_t version_;
  std::uint32_t busy_;
  bool counted_ = false;
};

// The main thread's ticks, for the render side's checks (ticks started and
// ended; a tick runs while they differ).
void NoteTickStart();
void NoteTickEnd();
std::uint64_t TicksStarted();
std::uint64_t TicksEnded();
bool TickRunning();

}  // namespace standin

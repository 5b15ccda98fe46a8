#pragma once
// What the main thread's leaf zones really took, measured by the game itself
// (--truth-file): a time stamp right after BeginZone returns and one right
// before EndZone is called, summed per zone name over the run. A profiler that
// hooks BeginZone and EndZone and takes its own cost out of its figures should
// report these times for the same zones; bench/standin_zone_truth.sh compares.
//
// What the figures include: everything between the two calls (the stage's
// work and the game's own code around it) and about one time-stamp read (the
// later part of the first, the earlier part of the second). The bookkeeping
// runs after EndZone has returned, in the enclosing zone.
#include <cstdint>
#include <string>

#include "standin/engine/run_state.h"
#include "standin/image/game_symbols.h"

namespace standin {

namespace zone_truth_detail {
extern bool g_on;  // set once before the loop starts, when a truth file is asked for
void Add(const char* name, std::uint64_t ticks);
}  // namespace zone_truth_detail

// A leaf zone: BeginZone, the stage, EndZone; timed by the game when truth is
// on and the zone runs on the main thread (a plugin may run stages elsewhere).
class TruthZone {
 public:
  explicit TruthZone(const char* name) : name_(name), on_(zone_truth_detail::g_on && OnMainThread()) {
    game_BeginZone(name_, nullptr, 0);
    if (on_) start_ = __builtin_ia32_rdtsc();
  }
  ~TruthZone() {
    std::uint64_t end = 0;
    if (on_) end = __builtin_ia32_rdtsc();
    game_EndZone(name_, nullptr, 0);
    if (on_) zone_truth_detail::Add(name_, end - start_);
  }
  TruthZone(const TruthZone&) = delete;
  TruthZone& operator=(const TruthZone&) = delete;

 private:
  const char* name_;
  bool on_;
  std::uint64_t start_ = 0;
};

// Before the plugins load: the first bytes of BeginZone and EndZone as the
// game has them (after any tampering), to tell later whether they were hooked.
void NoteZoneEntryBytes();

// On the main thread around the engine loop: turns the measurement on, and
// takes time-stamp/performance-counter pairs for the counter's frequency.
void StartZoneTruth();
void FinishZoneTruth();

// Writes the file; prints "zone_truth: ..." on success. False (and why) when
// it cannot be written.
bool WriteZoneTruth(const std::wstring& path, std::wstring& error);

}  // namespace standin

#pragma once
// Where the main thread and the render thread run: the CPU masks chosen from the
// processor tables for the [RenderThread] Affinity kind, and the log lines that
// report the outcome. Free of Windows so the choice runs over made-up machines.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tamrisk {

enum AffinityKind : uint8_t { kAffinityNone = 0, kAffinitySame = 1, kAffinitySibling = 2, kAffinityCores = 3 };

// "same", "sibling" and "cores" pin; "none" and any other value leave the threads free.
inline bool PinsThreads(uint8_t kind) {
  return kind == kAffinitySame || kind == kAffinitySibling || kind == kAffinityCores;
}

// A group-0 RelationProcessorCore record of GetLogicalProcessorInformationEx, kept in table order.
struct CoreRecord {
  uint64_t mask;
  uint8_t efficiencyClass;
  friend bool operator==(const CoreRecord&, const CoreRecord&) = default;
};

struct PlacementInput {
  uint8_t kind = kAffinityNone;
  uint32_t currentCpu = 0;              // the main thread's CPU number in group 0
  std::span<const CoreRecord> cores;
  std::span<const double> busyShares;   // per logical CPU; empty when they cannot be read
  std::optional<uint64_t> processMask;  // none when it cannot be read
  int32_t mainCpu = -1;                 // [RenderThread] MainCpu; -1 automatic
  uint64_t renderMask = 0;              // [RenderThread] RenderMask; 0 automatic
};

struct Placement {
  uint64_t mainMask = 0;
  uint64_t renderMask = 0;
  std::string note;  // the busy-share text and/or the "set by" text, for the end of the log line
};

// The choice for "cores" by DPC and interrupt share since boot: the two least busy
// cores of the best efficiency class within the process mask. None when it gives up.
std::optional<Placement> ChooseByBusyShare(std::span<const CoreRecord> cores, std::span<const double> busyShares,
                                           std::optional<uint64_t> processMask);

// None when the kind does not pin: nothing is pinned and nothing is logged.
std::optional<Placement> DecidePlacement(const PlacementInput& input);

// Both masks name the same single CPU: two threads spinning for each other there
// would only take turns, so the caller turns both spins off.
bool OnOneCpu(uint64_t mainMask, uint64_t renderMask);

// "Render thread: main thread pinned to CPU mask ... render thread to ..." with the
// placement's note, and "; both threads on one CPU: spins off" when oneCpu.
std::string FormatPinnedLine(const Placement& placement, uint64_t previousMainMask, uint32_t cpu, bool oneCpu);

// thread: "main thread" or "render thread"; error: the Windows error code.
std::string FormatPinFailedLine(const char* thread, uint64_t mask, uint32_t error);

inline constexpr char kOutsideGroupZeroLine[] = "Render thread: main thread outside CPU group 0; not pinned";

}  // namespace tamrisk

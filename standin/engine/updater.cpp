/*
 * Sends the loop's two frame messages through the dispatch site and checks what arrives behind it.
 * The sender notes message and value in two atomics before the call; the receiver compares its
 * arguments with them, counts a mismatch in badArguments and still handles the message. OnDraw
 * does the frame's synthetic work, PostRender makes one graphics call.
 */
#include "standin/engine/updater.h"

#include <atomic>
#include <cstring>

#include "standin/engine/gui_queue.h"
#include "standin/engine/run_state.h"
#include "standin/engine/synthetic_work.h"
#include "standin/engine/virtual_calls.h"
#include "standin/engine/watched_objects.h"
#include "standin/engine/zone_truth.h"
#include "standin/engine/zones.h"
#include "standin/image/game_symbols.h"

namespace standin {
namespace {

// The message the loop is sending; a plugin may deliver it on another thread,
// but always before the loop goes on.
std::atomic<int> g_message{0};
std::atomic<std::uint32_t> g_valueBits{0};

// Lets floats be compared by bit pattern, so a NaN matches itself while 0.0 and -0.0 differ.
std::uint32_t Bits(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

void PostRender(Graphics& graphics) {
  TruthZone postRender(zone::kPostRender);
  using Slot = void (*)(Graphics*);
  reinterpret_cast<Slot>(graphics.vtable[62])(&graphics);
}

}  // namespace

void DispatchThroughSite(Engine& engine, UpdaterMessage message, float value) {
  g_message.store(message, std::memory_order_relaxed);
  // Stored last, with release: a receiver whose acquire load sees these bits also sees the message
  // stored above.
  g_valueBits.store(Bits(value), std::memory_order_release);
  game_UpdaterDispatch(engine.updater, message, value);
}

}  // namespace standin

using namespace standin;

extern "C" void game_UpdaterDispatchAt(Updater* updater, int message, float value) {
  // The value bits are loaded first because their acquire load orders the message load after it.
  const bool expected = g_valueBits.load(std::memory_order_acquire) == Bits(value) &&
                        g_message.load(std::memory_order_relaxed) == message && game_engine &&
                        updater == game_engine->updater;
  if (!expected) CurrentRun().counters.badArguments.fetch_add(1, std::memory_order_relaxed);
  if (!updater) return;
  switch (message) {
    case kOnDrawMessage: {
      TruthZone onDraw(zone::kOnDraw);
      PushFrameCommands(CurrentRun().counters.frames + 1);
      MakeVirtualCalls(CallPhase::kDraw);
      ChangeWatchedInDraw(CurrentRun().counters.frames + 1);
      DoSyntheticWork(CurrentRun().options.workMicros);
      break;
    }
    case kPostRenderMessage: PostRender(*updater->engine->graphics); break;
    default: break;
  }
}

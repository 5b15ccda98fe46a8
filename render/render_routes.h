#pragma once
// Where each replaced entry point sends a call, by thread and render-thread
// state. Until the install has finished every call goes to the game's own code:
// hooks and slots created by a failed install may be live, but never act.
#include <cstdint>

namespace tamrisk {

enum RenderState : uint8_t { kRenderIdle = 0, kRenderSerial = 1, kRenderOnThread = 2, kRenderStopped = 3 };

const char* RenderStateName(uint8_t state);

struct CallSite {
  bool installed = false;    // the install finished
  bool onMainThread = false;
  uint8_t state = kRenderIdle;
};

enum class FrameRoute : uint8_t { kGame, kFirstFrame, kSerial, kRender };
FrameRoute RouteFrame(const CallSite& site);

// Slots 61 and 62 and the updater dispatch's GL message.
enum class CallRoute : uint8_t {
  kGame,              // straight to the game's code
  kGuardsOff,         // on the main thread with the guard thunks off for the call
  kRenderThread,      // a synchronous render-thread job
  kRenderThreadAsync  // posted without waiting
};
// With async present the main thread posts them without waiting.
CallRoute RouteSlotCall(const CallSite& site, bool asyncPresent);
// Message type 3 does GL work; other types are the game's business.
CallRoute RouteDispatch(const CallSite& site, uint32_t messageType, bool overlapPasses);

// Counts frames in a row without main-thread GL. Returns true at the frame that
// completes the run: the context moves then.
class SerialRun {
 public:
  bool CountFrame(bool mainGlSeen);
  void Reset() { length_ = 0; }
  uint32_t Length() const { return length_; }

 private:
  uint32_t length_ = 0;
};

// Moves of the context in one direction are logged for counts 1 to 20 and then every 100th.
inline bool ShouldLogMove(uint64_t count) { return count >= 1 && (count <= 20 || count % 100 == 0); }

}  // namespace tamrisk

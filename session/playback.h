#pragma once
// Playback's per-tick steps: the tick rate made equal to the recording's before
// the load, then the engine's input playback followed frame by frame: markers
// replayed, the camera compared with the recorded track, the playback's own
// track written, a stalled playback failed, the outcome logged.
#include <cstdint>

#include "session/session_controller.h"

namespace tamrisk {

class Playback final : public PlaybackSteps {
 public:
  // followGameTime: long ticks take the recorded frames of the time they cover
  // (only named in the finished line; the merge itself runs in the input hook).
  explicit Playback(bool followGameTime) : followGameTime_(followGameTime) {}
  void SwitchOffFollowGameTime() { followGameTime_ = false; }

  bool MatchTickRate(SessionController& session) override;
  void StartPlaying(SessionController& session) override;
  void PlayStep(SessionController& session) override;

 private:
  void ResetVariableUpdate(SessionController& session);
  void CompareCamera(SessionController& session, const CameraSample& played);
  void FinishPlaying(SessionController& session);

  bool followGameTime_;
  bool rateMatched_ = false;
  bool rateSet_ = false;
  uint64_t rateSetAt_ = 0;
  uint64_t lastRemaining_ = 0;
  uint64_t lastChange_ = 0;
  bool variableUpdateNoticed_ = false;
};

// Metres between the two camera positions, in double.
double CameraDistance(const CameraSample& a, const CameraSample& b);

}  // namespace tamrisk

/*
 * Carries a playback from the tick rate to the closing log line, holding no engine access of its
 * own: reads and writes go through the session controller and its host. MatchTickRate is polled
 * until it returns true. StartPlaying then sets the stall baseline and runs the first PlayStep
 * itself. A PlayStep turns the engine's frame counts into a tick number, which selects the
 * recorded sample and labels the played one. CompareCamera gathers its figures in the controller's
 * SessionStatus, where FinishPlaying reads them once the engine's playing byte is 0.
 */
#include "session/playback.h"

#include <cmath>
#include <string>

#include "core/log_format.h"
#include "core/other_mods.h"

namespace tamrisk {

using namespace session_field;

namespace {

constexpr double kRateTakesSeconds = 2.0;
constexpr double kStallSeconds = 10.0;
// A distance of exactly this value still counts as matching, since the test is strictly greater.
constexpr double kDivergenceMetres = 0.25;
// Compared with a strict greater-than, so the flush comes at 8192 buffered bytes.
constexpr uint64_t kTrackFlushBytes = 8191;

// The frame-rate mods that own the tick rate: the plugin leaves it to them.
constexpr const wchar_t* kRateMods[] = {kRilmontModule, kMossgateModule};

// When read is false the counts can't be relied on, and PlayStep skips the tick.
struct PlaybackCounts {
  bool read = false;
  uint64_t remaining = 0;
  int32_t total = 0;
};

PlaybackCounts ReadCounts(const SessionController& session) {
  PlaybackCounts counts;
  counts.read = session.ReadPlaybackCounts(counts.remaining, counts.total);
  return counts;
}

uint8_t ReadInputByte(SessionController& session, uint32_t offset) {
  return session.ReadByte(session.Host().LowLevelInput(), offset);
}

}  // namespace

double CameraDistance(const CameraSample& a, const CameraSample& b) {
  // The cast is on the first operand so that the subtraction itself runs in double, not only the
  // squares.
  const double dx = static_cast<double>(a.x) - b.x;
  const double dy = static_cast<double>(a.y) - b.y;
  const double dz = static_cast<double>(a.z) - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool Playback::MatchTickRate(SessionController& session) {
  SessionHost& host = session.Host();
  const TrackHeader recorded = host.RecordedHeader();
  // A recorded rate of 0 means there is no rate to match. The answer is latched, so later calls
  // return true without reading the engine's timing.
  if (rateMatched_ || recorded.rate == 0) return rateMatched_ = true;
  EngineTiming timing;
  if (!host.ReadTiming(timing)) return false;
  const int32_t current = static_cast<int32_t>(timing.rate);
  if (current == recorded.rate) return rateMatched_ = true;
  // The rate is requested once. Later calls only wait for the engine to report it, and the session
  // fails when it still differs after kRateTakesSeconds.
  if (rateSet_) {
    if (session.SecondsSince(rateSetAt_) > kRateTakesSeconds)
      session.Fail(L"the tick rate stays at %d Hz but the recording needs %d Hz (another mod sets the rate)", current,
                   recorded.rate);
    return false;
  }
  // forceRate 1 allows the change whatever is loaded, 0 allows it only when none of kRateMods is
  // loaded, and other values forbid it.
  bool mayChange = session.Config().forceRate == 1;
  if (session.Config().forceRate == 0) {
    mayChange = true;
    for (const wchar_t* mod : kRateMods) mayChange = mayChange && !host.ModuleLoaded(mod);
  }
  if (!mayChange) {
    session.Fail(L"recording made at %d Hz, the game runs at %d Hz: set the frame-rate mod to %d Hz or play a "
                 L"recording resampled to %d Hz",
                 recorded.rate, current, recorded.rate, current);
    return false;
  }
  // Recorded rate over pass limit: 240 Hz with a limit of 4 gives 60. A limit of 0 or 1 keeps the
  // full rate, which also avoids dividing by zero, and a limit above the rate would give 0, so the
  // result is raised to 1.
  int32_t divisor = recorded.rate / (recorded.passLimit > 1 ? recorded.passLimit : 1);
  if (divisor < 1) divisor = 1;
  host.SetUpdatesPerSec(host.Engine(), recorded.rate, divisor);
  rateSet_ = true;
  rateSetAt_ = session.Now();
  session.Log(kInfo, L"tick rate %d -> %d Hz (divisor %d) to match the recording", current, recorded.rate, divisor);
  // Still false after the request: a later call must first read the new rate back from the engine.
  return false;
}

void Playback::StartPlaying(SessionController& session) {
  SessionHost& host = session.Host();
  session.SetSessionTick(-1);
  EngineTiming timing;
  host.ReadTiming(timing);
  const PlaybackCounts counts = ReadCounts(session);
  session.Log(kInfo, L"playback started: %d frames at %d Hz (recorded at %u Hz)%ls", counts.total,
              static_cast<int32_t>(timing.rate), static_cast<uint32_t>(host.RecordedHeader().rate),
              host.RecordedSamples() == 0 ? L", no camera track to compare" : L"");
  host.CreateTrack(session.Config().sessionTrackPath);
  // Set before PlayStep, which would otherwise measure a stall against values that don't belong to
  // this playback.
  lastRemaining_ = counts.remaining;
  lastChange_ = session.Now();
  PlayStep(session);
}

void Playback::PlayStep(SessionController& session) {
  // Checked before the counts, so the end of the input is never taken for a stall.
  if (ReadInputByte(session, kInputPlaying) == 0) {
    FinishPlaying(session);
    return;
  }
  SessionHost& host = session.Host();
  ResetVariableUpdate(session);
  const PlaybackCounts counts = ReadCounts(session);
  if (!counts.read) return;
  // Any change of the count is progress and restarts the stall clock. The recorder's paused flag
  // is only reported in the message; it doesn't hold the clock.
  if (counts.remaining != lastRemaining_) {
    lastRemaining_ = counts.remaining;
    lastChange_ = session.Now();
  } else if (session.SecondsSince(lastChange_) > kStallSeconds) {
    session.Fail(L"playback stalled at frame %lld of %d for %.0f s (recorder paused flag %u)",
                 static_cast<long long>(counts.total) - static_cast<long long>(counts.remaining), counts.total,
                 kStallSeconds, static_cast<unsigned>(ReadInputByte(session, kInputPaused)));
    host.CloseTrack();
    session.SetSessionTick(-1);
    return;
  }
  // With 600 frames in total and 597 left, 3 are taken and the tick is 2. Merged frames also lower
  // the count left, so tick numbers can jump by more than one.
  const int64_t taken = static_cast<int64_t>(counts.total) - static_cast<int64_t>(counts.remaining);
  if (taken < 1) return;
  const int32_t tick = static_cast<int32_t>(taken - 1);

  const CameraSample* recorded = host.RecordedSample(tick);
  // Comes before BuildSample, which stores the current marker in the played sample.
  if (recorded != nullptr && recorded->marker != session.Marker()) session.ReplayMarker(recorded->marker);
  const CameraSample played = host.BuildSample(tick);
  CompareCamera(session, played);
  host.AppendSample(played);
  if (host.BufferedTrackBytes() > kTrackFlushBytes) host.FlushTrack();
  session.SetSessionTick(tick);
}

// Runs on each step, so a flag that is set again is cleared again; only the first reset is logged.
void Playback::ResetVariableUpdate(SessionController& session) {
  if (!session.Config().variableUpdatePerFrame) return;
  SessionHost& host = session.Host();
  const uintptr_t engine = host.Engine();
  if (session.ReadByte(engine, kEngineVariableUpdate) == 0) return;
  const uint8_t once = 0;
  host.Write(engine + kEngineVariableUpdate, &once, 1);
  if (variableUpdateNoticed_) return;
  variableUpdateNoticed_ = true;
  session.Log(kInfo, L"VariableUpdate back to once per frame (normal play)");
}

// Ticks past the recorded track, or without a camera pose on either side, are left out entirely,
// so the mean covers only real comparisons.
void Playback::CompareCamera(SessionController& session, const CameraSample& played) {
  const CameraSample* recorded = session.Host().RecordedSample(played.tick);
  if (recorded == nullptr || recorded->poseRead == 0 || played.poseRead == 0) return;
  const double distance = CameraDistance(played, *recorded);
  SessionStatus& status = session.Status();
  status.comparedTicks += 1;
  status.distanceSum += distance;
  if (distance > status.maxDistance) status.maxDistance = distance;
  // A negative firstDivergence means none so far. Storing the tick here limits the warning to the
  // first divergence.
  if (distance > kDivergenceMetres && status.firstDivergence < 0) {
    status.firstDivergence = played.tick;
    session.Log(kWarn, L"camera diverged from the recording at tick %d by %.3f m", played.tick, distance);
  }
}

void Playback::FinishPlaying(SessionController& session) {
  const SessionStatus& status = session.Status();
  const double mean = status.comparedTicks > 0 ? status.distanceSum / static_cast<double>(status.comparedTicks) : 0.0;
  std::wstring suffix;
  if (followGameTime_)
    suffix = L"; input followed game time (" +
             std::to_wstring(session.FramesMerged().load(std::memory_order_relaxed)) +
             L" recorded frames merged into longer ticks)";
  // Logged before the session tick is reset: ticks count from 0, so a last tick of 599 reads as
  // 600 ticks, and -1 reads as 0.
  session.Log(kInfo,
              L"playback finished after %d ticks; camera vs recording: max %.3f m, mean %.4f m over %llu ticks, "
              L"first divergence at tick %d%ls",
              session.SessionTick() + 1, status.maxDistance, mean,
              static_cast<unsigned long long>(status.comparedTicks), status.firstDivergence, suffix.c_str());
  session.SetSessionTick(-1);
  session.Host().CloseTrack();
  session.Finish();
}

}  // namespace tamrisk

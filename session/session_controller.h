#pragma once
// The session's state machine, driven once per tick at the end of the game's
// GameLoop zone on the main thread. It records (save, reload with the engine's
// input recorder armed, one camera sample per tick) or starts a playback (load
// with the engine's input playback armed) through the game's own objects and
// functions, redirects the game's own saves, and quits the game when an
// automatic session is done.
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "session/host_string.h"
#include "session/session_config.h"
#include "session/session_host.h"
#include "session/session_status.h"

namespace tamrisk {

class SessionController;

// Playback's per-tick steps, supplied by the playback code.
class PlaybackSteps {
 public:
  virtual ~PlaybackSteps() = default;
  // True once the game ticks at the recording's rate (it may change it or fail the session).
  virtual bool MatchTickRate(SessionController& session) = 0;
  virtual void StartPlaying(SessionController& session) = 0;
  // One tick of "playing": ends with Finish() or Fail().
  virtual void PlayStep(SessionController& session) = 0;
};

// Scripted key intervals of an automatic recording; all keys go up when stopping.
class ScriptedKeys {
 public:
  virtual ~ScriptedKeys() = default;
  // After the sample of a recorded tick; rate: the game's ticks per second.
  virtual void Update(int32_t tick, int32_t rate, bool stopping) = 0;
};

// Offsets of the game's objects that the controller reads and writes.
namespace session_field {
constexpr uint32_t kInputPlaying = 52;
constexpr uint32_t kInputRecording = 53;
constexpr uint32_t kInputPaused = 55;
constexpr uint32_t kInputFrameList = 80;  // sentinel node of the playback's frame list
constexpr uint32_t kInputFramesRemaining = 88;
constexpr uint32_t kInputFrameCount = 96;
constexpr uint32_t kInputStopRecordingSlot = 12;
constexpr uint32_t kDebugPlaybackPointer = 664;
constexpr uint32_t kDebugPlaybackByte = 860;
constexpr uint32_t kDebugPaused = 1054;
constexpr uint32_t kDebugArmed = 1361;
constexpr uint32_t kDebugRecordAtLoad = 1362;  // with 1363 (play at load) one 16-bit store
constexpr uint32_t kDebugInputFile = 1368;
constexpr uint32_t kDebugRecordingByte = 1497;
constexpr uint32_t kSaveWaitA = 504;
constexpr uint32_t kSaveWaitB = 505;
constexpr uint32_t kSaveBusy = 628;
constexpr uint32_t kSaveLoadState = 632;
constexpr uint32_t kSaveSteps = 636;  // three bytes
constexpr uint32_t kSaveFolder = 992;
constexpr uint32_t kGamePlaybackObject = 192;
constexpr uint32_t kGameProgressObject = 336;
constexpr uint32_t kGameFolder = 984;
constexpr uint32_t kProgressByteAA = 170;
constexpr uint32_t kProgressByteAC = 172;
constexpr uint32_t kEngineQuit = 0;
constexpr uint32_t kEngineLimitFps = 136;
constexpr uint32_t kEngineVariableUpdate = 137;
}  // namespace session_field

class SessionController {
 public:
  // recordedRate: the track header's rate when a playback read one, else 0.
  SessionController(SessionHost& host, const SessionConfig& config, const SessionPaths& paths);

  void SetPlaybackSteps(PlaybackSteps* steps) { playback_ = steps; }
  void SetScriptedKeys(ScriptedKeys* keys) { keys_ = keys; }
  void SetRecordedRate(uint32_t rate) { status_.recordedRate = rate; }
  // The session is installed and acts; before, the redirect passes every save through.
  void Activate(int32_t firstState);
  bool Active() const { return active_.load(std::memory_order_acquire); }

  // Main thread, end of every tick.
  void OnTick();
  // The F11 thread: a rising edge in the game's window.
  void RequestF11() { f11_.store(1, std::memory_order_release); }
  // The SaveGameToFile hook (main thread): redirects the game's own saves.
  uint64_t OnGameSave(uintptr_t saveHandler, uintptr_t pathObject, uint8_t flag);

  // For the playback steps.
  SessionHost& Host() { return host_; }
  const SessionConfig& Config() const { return config_; }
  const SessionPaths& Paths() const { return paths_; }
  int32_t State() const { return state_; }
  void SetState(int32_t state);
  double SecondsSince(uint64_t stamp) const;
  uint64_t StateEntry() const { return stateEntry_; }
  // ERROR "Session: " + text; the session fails (automatic sessions) or goes back to idle.
  void Fail(const wchar_t* format, ...);
  void Finish() { SetState(kStateFinished); }
  void Log(int level, const wchar_t* format, ...);
  SessionStatus& Status() { return status_; }
  std::atomic<uint64_t>& FramesMerged() { return framesMerged_; }
  uint32_t SavesRedirected() const { return savesRedirected_.load(std::memory_order_relaxed); }
  int32_t SessionTick() const { return sessionTick_; }
  void SetSessionTick(int32_t tick);
  uint64_t Now() const { return now_; }  // this tick's time stamp
  // A byte of a game object; `otherwise` when the object is missing or unreadable.
  uint8_t ReadByte(uintptr_t object, uint32_t offset, uint8_t otherwise = 0) const;
  // The input playback's frames left and frames in all; false when unreadable.
  bool ReadPlaybackCounts(uint64_t& remaining, int32_t& total) const;
  uint32_t Marker() const { return marker_; }
  // A marker taken from the recorded track; the frame trace logs it.
  void ReplayMarker(uint32_t marker) {
    marker_ = marker;
    host_.ReplayMarker(marker);
  }

 private:
  void CorrectLimitFps();
  void RecordStep(bool f11);
  void PlaybackStep();
  void StartRecording();
  void RecordTick(bool f11);
  void StopRecording(bool engineStop);
  void QuitAfterExitDelay(const wchar_t* doneReason, const wchar_t* failedReason);
  void Quit(const wchar_t* reason);
  void Publish();

  bool LoadSave(const std::wstring& path, HostStringObject& pathObject);
  bool RequestPlaybackLoad();
  bool RequestRecordingLoad();
  bool SaveAndReload();
  void ArmInputAtLoad(bool record);
  void WriteProgressLine();

  // The game object's and the save handler's folder strings.
  void EmptySaveFolderStrings();
  void RestoreGameFolderString();
  void RestoreSaveFolderString();

  bool ReadLoadState(int32_t& state) const;  // false when the save handler is not available
  bool LoadIdle() const;     // the save handler reads load state 0
  bool LoadRunning() const;  // the save handler reads a load state other than 0
  bool InputByte(uint32_t offset) const;
  void WriteByte(uintptr_t object, uint32_t offset, uint8_t value);
  void AssignText(uintptr_t stringObject, const std::wstring& text);
  void AssignHostText(uintptr_t stringObject, const HostText& text);

  SessionHost& host_;
  const SessionConfig config_;
  const SessionPaths paths_;
  const bool automatic_;
  PlaybackSteps* playback_ = nullptr;
  ScriptedKeys* keys_ = nullptr;
  std::atomic<bool> active_{false};
  std::atomic<uint8_t> f11_{0};
  std::atomic<uint8_t> pluginSaving_{0};
  std::atomic<uint32_t> savesRedirected_{0};
  std::atomic<uint64_t> framesMerged_{0};

  int32_t state_ = kStateIdle;
  bool started_ = false;
  uint64_t now_ = 0;
  uint64_t sessionStart_ = 0;
  uint64_t stateEntry_ = 0;
  uint64_t loadFinished_ = 0;
  uint64_t lastLoadAttempt_ = 0;
  bool loadAttempted_ = false;
  uint64_t lastProgress_ = 0;
  bool progressWritten_ = false;
  std::wstring lastProgressText_;
  bool autoRecordRequested_ = false;
  bool loadInProgress_ = false;
  int32_t savedLimitFps_ = -1;
  uint32_t limitFpsCorrections_ = 0;
  int32_t sessionTick_ = -1;
  uint32_t marker_ = 0;

  HostText gameFolder_;
  HostText saveFolder_;
  bool saveFolderKept_ = false;

  HostStringObject savePathObject_;
  HostStringObject autoLoadPathObject_;
  // Redirected save paths: the game may keep pointing at them, so entries never move.
  std::mutex redirectLock_;
  std::deque<HostStringObject> redirectedPaths_;

  SessionStatus status_;
};

}  // namespace tamrisk

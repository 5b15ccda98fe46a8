/*
 * Records or starts an engine playback by driving the game's own save, load and input objects
 * through the host interface. OnTick reads the clock once, tidies up after loads, corrects the
 * frame limit, runs one step of the record or playback state machine and then publishes the
 * status. A session moves from waiting to a requested load, to recording or playing, and for
 * unattended work on to finished or failed, the exit delay and the quit. Each load follows a
 * strict order: empty the folder strings, call the game, confirm that the load state left 0, then
 * arm the engine's recorder or player. OnGameSave works beside this on the game's own saves and
 * shares the kept folder strings with the loads.
 */
#include "session/session_controller.h"

#include <cstdarg>

#include "core/log_format.h"
#include "core/wide_text.h"
#include "session/session_log.h"

namespace tamrisk {

using namespace session_field;

namespace {

// Least time between two calls of the game's load function by LoadSave, which the waiting states
// call again each tick.
constexpr double kLoadRetrySeconds = 2.0;
// Least time between two progress lines, even when the text has changed.
constexpr double kProgressSeconds = 0.25;
constexpr uint32_t kQuitReportTimeoutMs = 2000;

}  // namespace

// The config and paths are copied into const members, so changing the caller's objects later has
// no effect. The host is kept by reference and must outlive the controller.
SessionController::SessionController(SessionHost& host, const SessionConfig& config, const SessionPaths& paths)
    : host_(host), config_(config), paths_(paths), automatic_(IsAutomaticRecording(config)) {
  status_.mode = config.mode;
}

// Writes the state directly, because SetState would stamp it with now_, which is still 0 before
// the first tick. The release store comes last, so a thread that sees Active() return true also
// sees the first state.
void SessionController::Activate(int32_t firstState) {
  state_ = firstState;
  status_.state = firstState;
  active_.store(true, std::memory_order_release);
}

// Measures up to this tick's stamp, not up to the moment of the call, so checks within one tick
// agree. A stamp that is not in the past, or an unknown clock rate, gives 0 and keeps the unsigned
// subtraction from wrapping. With 3,000,000,000 ticks per second, a difference of 1,500,000,000
// gives 0.5.
double SessionController::SecondsSince(uint64_t stamp) const {
  const double hz = host_.TicksPerSecond();
  return hz > 0 && now_ > stamp ? static_cast<double>(now_ - stamp) / hz : 0.0;
}

// Entering a state restarts its timeout and exit delay, since both are measured from stateEntry_.
void SessionController::SetState(int32_t state) {
  state_ = state;
  stateEntry_ = now_;
}

// Keeps the controller's tick and the host's in step; -1 stands for no recording in progress.
void SessionController::SetSessionTick(int32_t tick) {
  sessionTick_ = tick;
  host_.SetSessionTick(tick);
}

void SessionController::Log(int level, const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::wstring text = FormatSessionText(kSessionLineLimit, format, args);
  va_end(args);
  host_.Log(level, text);
}

// Only logs and changes the state, so a caller must return afterwards without setting another one.
// A failed state leads to the exit delay and the quit, while a recording run by hand can be
// started again from idle.
void SessionController::Fail(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::wstring text = FormatSessionText(kSessionFailureLimit, format, args);
  va_end(args);
  host_.Log(kError, text);
  // Anything that runs without a person ends: going back to "idle" would let
  // the automatic save-and-reload write over a prepared save.
  SetState(config_.mode == kSessionPlayback || automatic_ ? kStateFailed : kStateIdle);
}

// ---------------------------------------------------------------- per tick

void SessionController::OnTick() {
  if (!Active()) return;
  now_ = host_.Now();
  // Delays count from the first active tick, not from construction or Activate. loadFinished_ is
  // stamped too, so an automatic recording that begins in idle also waits its full
  // autoRecordAfterSeconds.
  if (!started_) {
    started_ = true;
    sessionStart_ = stateEntry_ = loadFinished_ = now_;
  }
  // The save handler's folder string stays empty while a load runs and is put back on the first
  // tick that reads load state 0. An unreadable load state does not count as idle, so the string
  // then waits.
  if (loadInProgress_ && LoadIdle()) RestoreSaveFolderString();
  CorrectLimitFps();
  // Taken in every state, so a press during a load cannot stop the next recording at its first tick.
  const bool f11 = f11_.exchange(0, std::memory_order_acq_rel) != 0;
  if (config_.mode == kSessionRecord)
    RecordStep(f11);
  else if (config_.mode == kSessionPlayback)
    PlaybackStep();
  // Comes after the step, so the status shows the state and tick this step ended with.
  Publish();
}

void SessionController::CorrectLimitFps() {
  // A negative setting leaves the engine's value alone. In the exiting state Quit has already
  // written the old value back, and a correction here would undo that.
  if (config_.limitFps < 0 || state_ == kStateExiting) return;
  const uintptr_t engine = host_.Engine();
  if (engine == 0) return;
  uint8_t current = 0;
  if (!host_.Reader()(reinterpret_cast<const void*>(engine + kEngineLimitFps), &current, 1)) return;
  const uint8_t wanted = static_cast<uint8_t>(config_.limitFps);
  if (current == wanted) return;
  // Keeps the value found at the first correction, which Quit restores; later corrections must not
  // replace it.
  if (savedLimitFps_ < 0) savedLimitFps_ = current;
  WriteByte(engine, kEngineLimitFps, wanted);
  ++limitFpsCorrections_;
  // The first correction is logged as information and the second as a warning. Further ones are
  // counted silently, so something that resets the byte every tick cannot flood the log.
  if (limitFpsCorrections_ == 1)
    Log(kInfo, L"LimitFPS %d -> %d for this session%ls", current, wanted, L"");
  else if (limitFpsCorrections_ == 2)
    Log(kWarn, L"LimitFPS %d -> %d for this session%ls", current, wanted, L" (something changed it back)");
}

void SessionController::Publish() {
  status_.state = state_;
  status_.tick = sessionTick_;
  status_.savesRedirected = savesRedirected_.load(std::memory_order_relaxed);
  status_.framesMerged = framesMerged_.load(std::memory_order_relaxed);
  // Both counts stay 0 unless a playback is running and both of its fields can be read, so old
  // numbers do not linger after it ends.
  status_.framesRemaining = 0;
  status_.framesTotal = 0;
  const uintptr_t input = host_.LowLevelInput();
  uint64_t remaining = 0;
  int32_t total = 0;
  if (input != 0 && InputByte(kInputPlaying) && ReadPlaybackCounts(remaining, total)) {
    status_.framesRemaining = static_cast<int32_t>(remaining);
    status_.framesTotal = total;
  }
  host_.PublishStatus(status_);
}

// ---------------------------------------------------------------- record

void SessionController::RecordStep(bool f11) {
  switch (state_) {
    case kStateIdle: {
      // The wait runs from the end of the automatic load, or from the first tick if there was
      // none. With the default of 5, the recording is requested on the first tick at least 5
      // seconds after that stamp.
      const bool due = automatic_ && !autoRecordRequested_ &&
                       SecondsSince(loadFinished_) >= config_.autoRecordAfterSeconds;
      if (!f11 && !due) return;
      autoRecordRequested_ = true;  // the automatic request is made once, whatever starts it
      // A refused save or reload leaves the state idle, so another F11 press can try again.
      if (SaveAndReload()) SetState(kStateRecordRequested);
      return;
    }
    case kStateWaitMenu:
      // The start delay counts from the first tick, but the timeout below counts from entering
      // this state. Until then a refused load is simply tried again on later ticks.
      if (SecondsSince(sessionStart_) < config_.startDelaySeconds) return;
      if (config_.recordFromSave) {
        if (RequestRecordingLoad())
          SetState(kStateRecordRequested);
        else if (SecondsSince(stateEntry_) > config_.startTimeoutSeconds)
          Fail(L"the save handler never accepted %ls", paths_.save.c_str());
      } else if (LoadSave(paths_.autoLoad, autoLoadPathObject_)) {
        Log(kInfo, L"loading %ls for an automatic recording", paths_.autoLoad.c_str());
        SetState(kStateAutoLoading);
      } else if (SecondsSince(stateEntry_) > config_.startTimeoutSeconds) {
        Fail(L"could not load %ls", paths_.autoLoad.c_str());
      }
      return;
    case kStateAutoLoading:
      WriteProgressLine();
      // Load state 0 alone is not enough: the low-level input object must exist as well, because
      // SaveAndReload needs it.
      if (LoadIdle() && host_.LowLevelInput() != 0) {
        // Restarts the autoRecordAfterSeconds wait, so loading time does not use it up.
        loadFinished_ = now_;
        SetState(kStateIdle);
      } else if (SecondsSince(stateEntry_) > config_.startTimeoutSeconds) {
        Fail(L"loading %ls did not finish", paths_.autoLoad.c_str());
      }
      return;
    case kStateRecordRequested:
      WriteProgressLine();
      // The engine's recording byte, not the end of the load, marks the start. The first sample is
      // taken in this same tick, so the track does not lag one tick behind the input recording.
      if (InputByte(kInputRecording)) {
        StartRecording();
        RecordTick(f11);
      } else if (SecondsSince(stateEntry_) > config_.startTimeoutSeconds) {
        Fail(L"recording did not start after the reload");
      }
      return;
    case kStateRecording:
      if (InputByte(kInputRecording)) {
        RecordTick(f11);
      } else {
        Log(kWarn, L"the engine stopped recording by itself");
        // The engine's recorder is already off, so only the plugin's files are closed and
        // summarised.
        StopRecording(false);
        SetState(automatic_ ? kStateFinished : kStateIdle);
      }
      return;
    case kStateFinished:
    case kStateFailed:
      QuitAfterExitDelay(L"automatic recording done", L"automatic recording failed");
      return;
    default:
      return;
  }
}

// The tick is set to 0 before the track is created and the first sample built. The summary written
// here has 0 ticks and is marked as not stopped; StopRecording writes the final one, so an
// interrupted recording does not look complete.
void SessionController::StartRecording() {
  SetSessionTick(0);
  marker_ = host_.Marker();
  host_.CreateTrack(paths_.track);
  host_.WriteSummary(paths_.summary, 0, false);
  Log(kInfo, L"recording to %ls (F11 stops)", paths_.input.c_str());
  SetState(kStateRecording);
}

// Takes one sample, then decides whether it was the last. The sample is appended and flushed
// before the stop check, so the stopping tick is part of the track.
void SessionController::RecordTick(bool f11) {
  const int32_t tick = sessionTick_;
  const CameraSample sample = host_.BuildSample(tick);
  host_.AppendSample(sample);
  marker_ = sample.marker;
  host_.FlushTrack();
  host_.SetSessionTick(tick);
  EngineTiming timing;
  host_.ReadTiming(timing);
  // Compares the wanted number of ticks with the number of samples taken so far, this one
  // included. For 10 seconds at a rate of 60, 600 <= tick + 1 first holds at tick 599, which gives
  // exactly 600 samples. An autoRecordSeconds of 0 means no time limit, leaving F11 to stop it.
  const bool stop = f11 || (automatic_ && config_.autoRecordSeconds > 0 &&
                            config_.autoRecordSeconds * timing.rate <= static_cast<double>(tick) + 1);
  if (keys_ != nullptr) keys_->Update(tick, static_cast<int32_t>(timing.rate), stop);
  // From here on sessionTick_ is the number of samples taken, which StopRecording reports, so it
  // must advance before the stop below.
  sessionTick_ = tick + 1;
  if (!stop) return;
  StopRecording(true);
  SetState(automatic_ ? kStateFinished : kStateIdle);
}

// Pass engineStop as true when the plugin ends the recording; the engine is then told to stop only
// if its recording byte is still set.
void SessionController::StopRecording(bool engineStop) {
  const uintptr_t input = host_.LowLevelInput();
  if (engineStop && input != 0 && InputByte(kInputRecording)) host_.StopInputRecording(input);
  host_.CloseTrack();
  // The tick is -1 outside a recording, and the unsigned cast below would turn that into a huge
  // count.
  const int32_t ticks = sessionTick_ > 0 ? sessionTick_ : 0;
  host_.WriteSummary(paths_.summary, static_cast<uint32_t>(ticks), true);
  EngineTiming timing;
  host_.ReadTiming(timing);
  // A rate below 1 gives 0 seconds instead of a division by zero. 600 ticks at 60 Hz are logged as
  // 10.0 s.
  const double seconds = timing.rate >= 1 ? ticks / static_cast<double>(timing.rate) : 0.0;
  Log(kInfo, L"recording stopped after %d ticks (%.1f s at %d Hz); files %ls.*", ticks, seconds,
      static_cast<int>(timing.rate), config_.recording.c_str());
  // Must follow the summary and the log line, which still need the count.
  SetSessionTick(-1);
}

// ---------------------------------------------------------------- playback

void SessionController::PlaybackStep() {
  switch (state_) {
    case kStateWaitMenu: {
      const double sinceStart = SecondsSince(sessionStart_);
      if (sinceStart < config_.startDelaySeconds) return;
      // False means try again next tick; the save is not loaded before the tick rate matches.
      if (playback_ != nullptr && !playback_->MatchTickRate(*this)) return;
      if (state_ != kStateWaitMenu) return;  // the rate check failed the session
      if (RequestPlaybackLoad())
        SetState(kStatePlaybackRequested);
      else if (sinceStart > config_.startDelaySeconds + config_.startTimeoutSeconds)
        Fail(L"the save handler never accepted %ls", paths_.save.c_str());
      return;
    }
    case kStatePlaybackRequested:
      WriteProgressLine();
      if (InputByte(kInputPlaying)) {
        SetState(kStatePlaying);
        // Called after the state change, so that a Fail or Finish inside it is not overwritten.
        // PlayStep runs from the next tick on.
        if (playback_ != nullptr) playback_->StartPlaying(*this);
      } else if (SecondsSince(stateEntry_) > config_.startTimeoutSeconds) {
        Fail(L"playback did not start after loading %ls", paths_.save.c_str());
      }
      return;
    case kStatePlaying:
      // Without playback steps, the session finishes as soon as the engine clears its playing
      // byte.
      if (playback_ != nullptr)
        playback_->PlayStep(*this);
      else if (!InputByte(kInputPlaying))
        Finish();
      return;
    case kStateFinished:
    case kStateFailed:
      QuitAfterExitDelay(L"playback done", L"playback failed");
      return;
    default:
      return;
  }
}

// ---------------------------------------------------------------- quitting

void SessionController::QuitAfterExitDelay(const wchar_t* doneReason, const wchar_t* failedReason) {
  // stateEntry_ is the moment the session finished or failed, so the game runs on for
  // exitDelaySeconds after that.
  if (SecondsSince(stateEntry_) < config_.exitDelaySeconds) return;
  Quit(state_ == kStateFinished ? doneReason : failedReason);
  // No step handles the exiting state, so Quit runs once even if the game keeps ticking for a
  // while.
  SetState(kStateExiting);
}

// The order matters: the game's strings and frame limit are restored first, then the render thread
// is stopped and the report flushed, and the engine's quit byte is set last. Without an engine
// object the rest still happens, but no quit is requested.
void SessionController::Quit(const wchar_t* reason) {
  RestoreSaveFolderString();
  const uintptr_t engine = host_.Engine();
  if (engine != 0 && savedLimitFps_ >= 0) WriteByte(engine, kEngineLimitFps, static_cast<uint8_t>(savedLimitFps_));
  Log(kInfo, L"quitting the game (%ls)", reason);
  // The main thread must hold the GL context when the game tears it down.
  host_.StopRenderThreadForQuit();
  host_.FlushReport(kQuitReportTimeoutMs);
  if (engine != 0) WriteByte(engine, kEngineQuit, 1);
}

// ---------------------------------------------------------------- loads and saves

bool SessionController::LoadSave(const std::wstring& path, HostStringObject& pathObject) {
  const uintptr_t game = host_.GameObject();
  const uintptr_t saveHandler = host_.SaveHandler();
  // LoadIdle is also false when the load state cannot be read, so no load starts on an unknown
  // state.
  if (game == 0 || saveHandler == 0 || !LoadIdle()) return false;
  // loadAttempted_ lets the very first attempt through without a wait. Only real calls of the
  // game's function are stamped, not the early returns above.
  if (loadAttempted_ && SecondsSince(lastLoadAttempt_) < kLoadRetrySeconds) return false;
  loadAttempted_ = true;
  lastLoadAttempt_ = now_;
  // The path object is a member of the controller, so it still exists when the game goes on
  // loading after this call returns.
  AssignText(pathObject.Address(), path);
  EmptySaveFolderStrings();
  WriteByte(saveHandler, kSaveWaitA, 0);
  host_.LoadGameFromFile(saveHandler, pathObject.Address());
  // The game object's folder comes back at once, but the save handler's stays empty until OnTick
  // sees the load end.
  RestoreGameFolderString();
  // The game's function returns nothing, so acceptance is read from the load state, which must
  // have left 0 by now.
  if (LoadRunning()) {
    loadInProgress_ = true;
    return true;
  }
  RestoreSaveFolderString();
  return false;
}

// Written only once the game has started a load: the engine reads them at its end.
void SessionController::ArmInputAtLoad(bool record) {
  // The debug handler must exist; the callers check it before they start the load.
  const uintptr_t debug = host_.DebugHandler();
  AssignText(debug + kDebugInputFile, paths_.input);
  if (record) {
    WriteByte(debug, kDebugRecordingByte, 0);
  } else {
    uintptr_t playbackObject = 0;
    const HostReader read = host_.Reader();
    const bool hasObject = read(reinterpret_cast<const void*>(host_.GameObject() + kGamePlaybackObject),
                                &playbackObject, 8) &&
                           playbackObject != 0;
    // Clears the debug handler's pointer unless the game has a playback object whose first byte is
    // not 0.
    if (!hasObject || ReadByte(playbackObject, 0) == 0) {
      const uint64_t zero = 0;
      host_.Write(debug + kDebugPlaybackPointer, &zero, sizeof zero);
    }
    WriteByte(debug, kDebugPlaybackByte, 0);
  }
  // Record-at-load and play-at-load in one store, so the engine never sees both set.
  const uint16_t flags = record ? 0x0001 : 0x0100;
  // In little-endian order 0x0001 writes 1 to byte 1362 and 0 to byte 1363, which arms recording;
  // 0x0100 writes 0 and 1, which arms playback.
  host_.Write(debug + kDebugRecordAtLoad, &flags, sizeof flags);
}

bool SessionController::RequestPlaybackLoad() {
  // Checked before the load starts, since a load that could not be armed would finish without any
  // playback.
  if (host_.DebugHandler() == 0 || host_.LowLevelInput() == 0) return false;
  if (!LoadSave(paths_.save, savePathObject_)) return false;
  ArmInputAtLoad(false);
  Log(kInfo, L"loading %ls; playback of %ls starts when it is loaded", paths_.save.c_str(), paths_.input.c_str());
  return true;
}

bool SessionController::RequestRecordingLoad() {
  if (host_.DebugHandler() == 0 || host_.LowLevelInput() == 0) return false;
  if (!LoadSave(paths_.save, savePathObject_)) return false;
  ArmInputAtLoad(true);
  Log(kInfo, L"loading %ls; recording starts when it is loaded", paths_.save.c_str());
  return true;
}

bool SessionController::SaveAndReload() {
  const uintptr_t game = host_.GameObject();
  const uintptr_t debug = host_.DebugHandler();
  const uintptr_t saveHandler = host_.SaveHandler();
  const uintptr_t input = host_.LowLevelInput();
  // Everything needed later is checked before the save, so a refusal here or below writes no file
  // and leaves the folder strings untouched.
  if (game == 0 || debug == 0 || saveHandler == 0 || input == 0) {
    Log(kWarn, L"cannot record yet (engine objects not ready)");
    return false;
  }
  if (InputByte(kInputRecording) || InputByte(kInputPlaying) || !LoadIdle()) {
    Log(kWarn, L"cannot record now (busy: recording, playing or loading)");
    return false;
  }
  if (ReadByte(debug, kDebugPaused) != 0) {
    Log(kWarn, L"cannot record while the game is paused (close the menu first)");
    return false;
  }
  AssignText(savePathObject_.Address(), paths_.save);
  EmptySaveFolderStrings();
  // While this is set, OnGameSave passes saves through, so the plugin's own save keeps its path
  // and is not redirected.
  pluginSaving_.store(1, std::memory_order_release);
  host_.SaveGameToFile(saveHandler, savePathObject_.Address(), 0);
  pluginSaving_.store(0, std::memory_order_release);
  WriteByte(saveHandler, kSaveWaitA, 0);
  host_.LoadGameFromFile(saveHandler, savePathObject_.Address());
  RestoreGameFolderString();
  // The save has been made, but no load is running that would later bring the folder string back,
  // so it is restored here.
  if (!LoadRunning()) {
    RestoreSaveFolderString();
    Log(kWarn, L"the save handler refused to reload %ls", paths_.save.c_str());
    return false;
  }
  loadInProgress_ = true;
  ArmInputAtLoad(true);
  Log(kInfo, L"saved %ls and reloading it; recording starts when it is loaded", paths_.save.c_str());
  return true;
}

// Redirects a save to the redirect folder. The call passes through unchanged when the path object
// is null, the session is not active, the plugin itself is saving, or the path reads as empty.
uint64_t SessionController::OnGameSave(uintptr_t saveHandler, uintptr_t pathObject, uint8_t flag) {
  const HostText oldPath = pathObject != 0 && Active() && pluginSaving_.load(std::memory_order_acquire) == 0
                               ? ReadHostString(host_.Reader(), pathObject)
                               : HostText();
  if (oldPath.empty()) {
    return host_.SaveGameToFile(saveHandler, pathObject, flag);
  }
  const std::wstring oldText = FromHostText(oldPath);
  const std::wstring newText = RedirectedSavePath(paths_.redirectFolder, oldText);
  HostStringObject* newPath;
  {
    std::lock_guard<std::mutex> lock(redirectLock_);
    // Adding at the end of a deque does not move its other elements, so this pointer stays valid
    // after the lock is released. Entries are kept for the controller's lifetime.
    newPath = &redirectedPaths_.emplace_back();
  }
  AssignText(newPath->Address(), newText);
  savesRedirected_.fetch_add(1, std::memory_order_relaxed);
  Log(kInfo, L"game save redirected: %ls -> %ls", oldText.c_str(), newText.c_str());
  // When a load has already emptied the save handler's folder, that load owns the restoring.
  // Restoring it here would refill the string in mid-load and clear loadInProgress_.
  const bool alreadyEmptied = saveFolderKept_;
  EmptySaveFolderStrings();
  const uint64_t result = host_.SaveGameToFile(saveHandler, newPath->Address(), flag);
  RestoreGameFolderString();
  if (!alreadyEmptied) RestoreSaveFolderString();
  return result;
}

void SessionController::WriteProgressLine() {
  // The interval counts from the last line written. After it has passed, the text is built each
  // tick but logged only once it differs.
  if (progressWritten_ && SecondsSince(lastProgress_) < kProgressSeconds) return;
  const uintptr_t save = host_.SaveHandler();
  const uintptr_t debug = host_.DebugHandler();
  int32_t loadState = 0;
  // An unreadable load state is shown as 0, just as ReadByte gives 0 for a missing object, so the
  // handlers need no null checks below.
  if (!ReadLoadState(loadState)) loadState = 0;
  uintptr_t progressObject = 0;
  const uintptr_t game = host_.GameObject();
  if (game != 0) host_.Reader()(reinterpret_cast<const void*>(game + kGameProgressObject), &progressObject, 8);
  const std::string typeName = progressObject != 0 ? host_.TypeNameOf(progressObject) : std::string("?");
  const std::wstring text = FormatSessionTextOf(
      kSessionLineLimit,
      L"load: state %d busy %u steps %u/%u/%u waits %u/%u; debug paused %u armed %u pending %u/%u; %ls +AA %u +AC %u",
      loadState, ReadByte(save, kSaveBusy), ReadByte(save, kSaveSteps), ReadByte(save, kSaveSteps + 1),
      ReadByte(save, kSaveSteps + 2), ReadByte(save, kSaveWaitA), ReadByte(save, kSaveWaitB),
      ReadByte(debug, kDebugPaused), ReadByte(debug, kDebugArmed), ReadByte(debug, kDebugRecordAtLoad),
      ReadByte(debug, kDebugRecordAtLoad + 1), WidenAscii(typeName).c_str(), ReadByte(progressObject, kProgressByteAA),
      ReadByte(progressObject, kProgressByteAC));
  if (progressWritten_ && text == lastProgressText_) return;
  host_.Log(kInfo, text);
  lastProgressText_ = text;
  lastProgress_ = now_;
  progressWritten_ = true;
}

// ---------------------------------------------------------------- host strings and fields

void SessionController::EmptySaveFolderStrings() {
  const uintptr_t game = host_.GameObject();
  const uintptr_t save = host_.SaveHandler();
  if (game != 0) {
    // Read anew at each call, so RestoreGameFolderString must run before the next call; otherwise
    // the emptied string would be kept as the original.
    gameFolder_ = ReadHostString(host_.Reader(), game + kGameFolder);
    AssignHostText(game + kGameFolder, HostText());
  }
  if (save != 0) {
    // A nested call, such as a game save during a load, finds the string already empty and must
    // not keep that as the original.
    if (!saveFolderKept_) {
      saveFolder_ = ReadHostString(host_.Reader(), save + kSaveFolder);
      saveFolderKept_ = true;
    }
    AssignHostText(save + kSaveFolder, HostText());
  }
}

void SessionController::RestoreGameFolderString() {
  const uintptr_t game = host_.GameObject();
  if (game != 0) AssignHostText(game + kGameFolder, gameFolder_);
}

// Ends the wait for a load even if there is nothing to restore. Without a save handler the kept
// text and its flag remain, so a later call can still put it back.
void SessionController::RestoreSaveFolderString() {
  loadInProgress_ = false;
  if (!saveFolderKept_) return;
  const uintptr_t save = host_.SaveHandler();
  if (save == 0) return;
  AssignHostText(save + kSaveFolder, saveFolder_);
  saveFolderKept_ = false;
}

uint8_t SessionController::ReadByte(uintptr_t object, uint32_t offset, uint8_t otherwise) const {
  uint8_t value = otherwise;
  if (object == 0 || !host_.Reader()(reinterpret_cast<const void*>(object + offset), &value, 1)) return otherwise;
  return value;
}

bool SessionController::ReadLoadState(int32_t& state) const {
  const uintptr_t save = host_.SaveHandler();
  return save != 0 && host_.Reader()(reinterpret_cast<const void*>(save + kSaveLoadState), &state, 4);
}

// Not the opposite of LoadRunning: both are false when the load state cannot be read, so neither a
// new load nor a successful start is assumed.
bool SessionController::LoadIdle() const {
  int32_t state = 0;
  return ReadLoadState(state) && state == 0;
}

bool SessionController::LoadRunning() const {
  int32_t state = 0;
  return ReadLoadState(state) && state != 0;
}

// When the second read fails, remaining may already have been changed, so use the values only if
// this returns true.
bool SessionController::ReadPlaybackCounts(uint64_t& remaining, int32_t& total) const {
  const uintptr_t input = host_.LowLevelInput();
  const HostReader read = host_.Reader();
  return input != 0 && read(reinterpret_cast<const void*>(input + kInputFramesRemaining), &remaining, 8) &&
         read(reinterpret_cast<const void*>(input + kInputFrameCount), &total, 4);
}

bool SessionController::InputByte(uint32_t offset) const { return ReadByte(host_.LowLevelInput(), offset) != 0; }

// A missing object is skipped silently, and a failed write is not reported to the caller.
void SessionController::WriteByte(uintptr_t object, uint32_t offset, uint8_t value) {
  if (object != 0) host_.Write(object + offset, &value, 1);
}

void SessionController::AssignText(uintptr_t stringObject, const std::wstring& text) {
  AssignHostText(stringObject, ToHostText(text));
}

void SessionController::AssignHostText(uintptr_t stringObject, const HostText& text) {
  host_.AssignString(stringObject, text.c_str(), text.size());
}

}  // namespace tamrisk

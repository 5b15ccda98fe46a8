/*
 * Turns the settings into the structures the features take, mostly by copying fields and by
 * mapping words to small codes. The functions keep no state and report no errors: a word they do
 * not know falls to a default code. Paths are built from basePath, either by adding a suffix to it
 * or by taking its folder.
 */
#include "core/feature_configs.h"

#include "core/paths.h"
#include "core/split_list.h"
#include "pacing/lock_step_pacer.h"

namespace tamrisk {

// Every other word gives unpaced, even "off", so the caller must rule that out first; the
// lock-step row's condition does.
std::uint8_t LockStepModeOf(std::wstring_view mode) {
  if (mode == L"paced") return kLockStepPaced;
  if (mode == L"variable") return kLockStepVariable;
  return kLockStepUnpaced;
}

SessionConfig SessionConfigFrom(const Settings& s, const std::wstring& basePath) {
  SessionConfig c;
  c.mode = s.sessionMode == L"record" ? kSessionRecord : s.sessionMode == L"playback" ? kSessionPlayback : kSessionOff;
  c.recording = s.sessionRecording;
  c.startDelaySeconds = s.sessionStartDelaySeconds;
  c.exitDelaySeconds = s.sessionExitDelaySeconds;
  c.startTimeoutSeconds = s.sessionStartTimeoutSeconds;
  // Any word other than "always" and "never" gives 0, which leaves the choice to the session.
  c.forceRate = s.sessionForceRate == L"always" ? 1 : s.sessionForceRate == L"never" ? 2 : 0;
  c.redirectSaves = s.sessionRedirectSaves;
  c.sessionTrackPath = basePath + L".session.track";
  c.autoLoad = s.sessionAutoLoad;
  c.autoRecordAfterSeconds = s.sessionAutoRecordAfterSeconds;
  c.autoRecordSeconds = s.sessionAutoRecordSeconds;
  c.autoRecordInput = s.sessionAutoRecordInput;
  c.recordFromSave = s.sessionRecordFromSave;
  // Three values keep "off" (0) apart from no explicit choice (-1).
  c.limitFps = s.sessionLimitFps == L"on" ? 1 : s.sessionLimitFps == L"off" ? 0 : -1;
  c.variableUpdatePerFrame = s.sessionVariableUpdate == L"frame";
  // "auto" follows game time only under variable lock-step. With "paced" it comes out false, while
  // "on" holds in any mode.
  c.followGameTime = s.sessionFollowGameTime == L"on" || (s.sessionFollowGameTime == L"auto" && s.lockStepMode == L"variable");
  return c;
}

CaptureConfig CaptureConfigFrom(const Settings& s, const std::wstring& basePath) {
  CaptureConfig c;
  for (const std::string& item : SplitList(s.captureTicks))
    c.imageTicks.push_back(static_cast<int32_t>(LeadingInteger(item)));
  c.hashEvery = s.captureHashEvery;
  c.basePath = basePath;
  // Both settings count, because a lag left on while the field watch is off must not shift the
  // capture.
  c.tickOffset = s.fieldWatchEnabled && s.fieldWatchLag ? 1 : 0;
  c.deterministic = s.captureDeterministic;
  return c;
}

// A hash interval or a non-empty tick list is enough by itself.
bool CaptureWanted(const Settings& s) { return s.captureHashEvery > 0 || !s.captureTicks.empty(); }

CensusConfig CensusConfigFrom(const Settings& s, const std::wstring& basePath) {
  CensusConfig c;
  c.virtualCalls = s.censusVirtualCalls;
  c.gl = s.censusGl;
  c.exclude = s.censusExclude;
  c.basePath = basePath;
  return c;
}

FieldWatchConfig FieldWatchConfigFrom(const Settings& s, const std::wstring& basePath) {
  FieldWatchConfig c;
  c.classes = SplitList(s.fieldWatchClasses);
  c.pathsFile = s.fieldWatchPaths.find(L':') == std::wstring::npos ? FolderOf(basePath) + s.fieldWatchPaths
                                                                     : s.fieldWatchPaths;
  c.objectsPerClass = s.fieldWatchObjectsPerClass;
  c.lag = s.fieldWatchLag;
  c.lagStageSetup = s.fieldWatchLagStageSetup;
  c.basePath = basePath;
  return c;
}

}  // namespace tamrisk

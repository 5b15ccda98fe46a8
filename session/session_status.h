#pragma once
// The session's states and the snapshot it publishes after every tick.
#include <cstdint>
#include <string>

namespace tamrisk {

enum SessionState : int32_t {
  kStateIdle = 0,
  kStateWaitMenu = 1,
  kStateAutoLoading = 2,
  kStateRecordRequested = 3,
  kStateRecording = 4,
  kStatePlaybackRequested = 5,
  kStatePlaying = 6,
  kStateFinished = 7,
  kStateExiting = 8,
  kStateFailed = 9,
};

// "idle" ... "failed"; "?" for any other number.
const wchar_t* SessionStateName(int32_t state);

struct SessionStatus {
  int32_t mode = 0;  // 1 record, 2 playback
  int32_t state = kStateIdle;
  int32_t tick = -1;
  int32_t framesRemaining = 0;
  int32_t framesTotal = 0;
  uint32_t recordedRate = 0;  // 0: no track
  uint64_t comparedTicks = 0;
  double maxDistance = 0;
  double distanceSum = 0;
  int32_t firstDivergence = -1;
  uint32_t savesRedirected = 0;
  uint64_t framesMerged = 0;
};

// The report window's line: "  session record: recording, tick 12, ...".
std::wstring SessionReportLine(const SessionStatus& status);

}  // namespace tamrisk

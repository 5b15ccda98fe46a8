#pragma once
// Everything the session controller does to the game and the rest of the
// plugin, behind one interface: the game's implementation calls the host's
// functions and guarded copies; tests give a game of their own.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/engine_state.h"
#include "session/camera_track.h"
#include "session/host_string.h"
#include "session/session_status.h"

namespace tamrisk {

class SessionHost {
 public:
  virtual ~SessionHost() = default;

  virtual uint64_t Now() = 0;  // time stamp counter
  virtual double TicksPerSecond() = 0;

  // The engine's objects; 0 while not available.
  virtual uintptr_t Engine() = 0;
  virtual uintptr_t GameObject() = 0;
  virtual uintptr_t DebugHandler() = 0;
  virtual uintptr_t SaveHandler() = 0;
  virtual uintptr_t LowLevelInput() = 0;
  virtual HostReader Reader() = 0;
  virtual bool Write(uintptr_t address, const void* source, size_t byteCount) = 0;
  virtual bool ReadTiming(EngineTiming& timing) = 0;
  // Decorated run-time type name of an object ("?" when unreadable).
  virtual std::string TypeNameOf(uintptr_t object) = 0;

  // The game's functions.
  virtual void AssignString(uintptr_t stringObject, const char16_t* text, size_t length) = 0;
  // The game's own function (not a hook on it); returns what it returned.
  virtual uint64_t SaveGameToFile(uintptr_t saveHandler, uintptr_t pathObject, uint8_t flag) = 0;
  virtual void LoadGameFromFile(uintptr_t saveHandler, uintptr_t pathObject) = 0;
  virtual void StopInputRecording(uintptr_t lowLevelInput) = 0;
  // cEngine::SetUpdatesPerSec: the logic timer's rate and its pass limit rate / divisor.
  virtual void SetUpdatesPerSec(uintptr_t engine, int32_t rate, int32_t divisor) = 0;
  // A module of that file name is loaded in the process (another frame-rate mod).
  virtual bool ModuleLoaded(const wchar_t* name) = 0;

  // The rest of the plugin.
  virtual void Log(int level, const std::wstring& text) = 0;  // text after "Session: "
  virtual uint32_t Marker() = 0;
  // The frame trace's marker, as a marker replayed from a recording.
  virtual void ReplayMarker(uint32_t marker) = 0;
  virtual void SetSessionTick(int32_t tick) = 0;
  virtual void PublishStatus(const SessionStatus& status) = 0;
  virtual void StopRenderThreadForQuit() = 0;
  virtual void FlushReport(uint32_t timeoutMs) = 0;

  // The recording's files.
  virtual void CreateTrack(const std::wstring& path) = 0;
  virtual CameraSample BuildSample(int32_t tick) = 0;
  virtual void AppendSample(const CameraSample& sample) = 0;
  virtual void FlushTrack() = 0;
  virtual void CloseTrack() = 0;
  virtual uint64_t BufferedTrackBytes() = 0;
  virtual void WriteSummary(const std::wstring& path, uint32_t ticks, bool stopped) = 0;
  // The recorded track read at installation (an empty one when none was read).
  virtual TrackHeader RecordedHeader() = 0;
  virtual uint32_t RecordedSamples() = 0;
  virtual const CameraSample* RecordedSample(int32_t tick) = 0;
};

}  // namespace tamrisk

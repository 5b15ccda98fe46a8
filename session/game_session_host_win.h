/*
 * Declares the session host that works on the live game process, built from a small table of
 * addresses which it copies and later calls through. The save address can be replaced after
 * construction, so that the host can follow a hook placed on that function. Status is published
 * through an instance but read through a static method, so a reader needs no host object.
 */
#pragma once
// The session's host: the running game's objects and functions through the
// engine state, guarded copies and direct calls at the checked addresses.
#include <windows.h>

#include "session/session_host.h"

namespace tamrisk {

// Absolute addresses in the running process, zero until filled in. The host calls through them
// without a null test, so a zero entry must not be reached.
struct SessionFunctions {
  // TypeNameOf adds the image-relative offsets of the type information to this.
  uintptr_t hostBase = 0;
  uintptr_t assign = 0;
  uintptr_t save = 0;  // the game's SaveGameToFile, or the trampoline when it is hooked
  uintptr_t load = 0;
  uintptr_t setUpdatesPerSec = 0;
};

class GameSessionHost final : public SessionHost {
 public:
  explicit GameSessionHost(const SessionFunctions& functions) : f_(functions) {}
  // Writes a plain field without a lock, so it must not run while another thread may be saving
  // through this host.
  void SetSaveFunction(uintptr_t save) { f_.save = save; }

  uint64_t Now() override;
  double TicksPerSecond() override;
  uintptr_t Engine() override;
  uintptr_t GameObject() override;
  uintptr_t DebugHandler() override;
  uintptr_t SaveHandler() override;
  uintptr_t LowLevelInput() override;
  HostReader Reader() override;
  bool Write(uintptr_t address, const void* source, size_t byteCount) override;
  bool ReadTiming(EngineTiming& timing) override;
  std::string TypeNameOf(uintptr_t object) override;
  void AssignString(uintptr_t stringObject, const char16_t* text, size_t length) override;
  uint64_t SaveGameToFile(uintptr_t saveHandler, uintptr_t pathObject, uint8_t flag) override;
  void LoadGameFromFile(uintptr_t saveHandler, uintptr_t pathObject) override;
  void StopInputRecording(uintptr_t lowLevelInput) override;
  void SetUpdatesPerSec(uintptr_t engine, int32_t rate, int32_t divisor) override;
  bool ModuleLoaded(const wchar_t* name) override;
  void Log(int level, const std::wstring& text) override;
  uint32_t Marker() override;
  void ReplayMarker(uint32_t marker) override;
  void SetSessionTick(int32_t tick) override;
  void PublishStatus(const SessionStatus& status) override;
  void StopRenderThreadForQuit() override;
  void FlushReport(uint32_t timeoutMs) override;
  void CreateTrack(const std::wstring& path) override;
  CameraSample BuildSample(int32_t tick) override;
  void AppendSample(const CameraSample& sample) override;
  void FlushTrack() override;
  void CloseTrack() override;
  uint64_t BufferedTrackBytes() override;
  void WriteSummary(const std::wstring& path, uint32_t ticks, bool stopped) override;
  TrackHeader RecordedHeader() override;
  uint32_t RecordedSamples() override;
  const CameraSample* RecordedSample(int32_t tick) override;

  // Yields a default SessionStatus until the first PublishStatus, afterwards the latest one
  // published by whichever host.
  static SessionStatus ReadStatus();

 private:
  SessionFunctions f_;
};

}  // namespace tamrisk

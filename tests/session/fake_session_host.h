#pragma once
// A game for the session controller: its objects as plain memory at the
// controller's offsets, a save handler whose loads take the game object's folder
// string at the call and read the file through the save handler's folder string
// only when they end, some ticks later, and an input recorder armed by
// the debug handler's byte at the end of a load.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "session/session_controller.h"

namespace tamrisk::testing {

struct SaveCall {
  std::wstring file;  // game folder + save folder + path, as the game forms it
  uint8_t flag;
};

class FakeSessionHost : public SessionHost {
 public:
  static constexpr double kHz = 1e6;

  FakeSessionHost();

  // One tick of the game (1/60 s) followed by the session's tick.
  void Tick(SessionController& session);
  void TickFor(SessionController& session, double seconds);
  std::wstring String(uintptr_t object, uint32_t offset);
  void SetString(uintptr_t object, uint32_t offset, const std::wstring& text);
  template <typename T>
  T Field(uintptr_t object, uint32_t offset) {
    T value;
    std::memcpy(&value, reinterpret_cast<const void*>(object + offset), sizeof value);
    return value;
  }
  template <typename T>
  void SetField(uintptr_t object, uint32_t offset, T value) {
    std::memcpy(reinterpret_cast<void*>(object + offset), &value, sizeof value);
  }
  bool Logged(int level, const std::wstring& text) const;
  size_t CountLogged(const std::wstring& prefix) const;
  std::wstring LogText() const;

  uintptr_t engine, game, debug, save, input, progress;
  bool objectsReady = true;
  bool refuseLoads = false;
  int loadTicks = 5;
  uint32_t rate = 60;
  uint32_t marker = 0;

  // What the game saw.
  std::vector<SaveCall> saves;
  int loadCalls = 0;
  std::vector<std::wstring> loadedFiles;  // at the end of each load
  std::wstring recorderFile;              // where the input recorder writes
  int stopRecordingCalls = 0;
  struct LogEntry { int level; std::wstring text; };
  std::vector<LogEntry> log;
  int32_t sessionTick = -1;
  SessionStatus status;
  bool renderThreadStopped = false;
  int reportFlushes = 0;
  std::vector<std::wstring> tracksCreated;
  std::vector<CameraSample> samples;
  int flushes = 0, closes = 0;
  struct SummaryCall { uint32_t ticks; bool stopped; };
  std::vector<SummaryCall> summaries;
  // Byte 1363 as it was when LoadGameFromFile was called (armed too early?).
  std::vector<uint16_t> armFlagsAtLoadCall;

  // Playback: a load armed for it plays this many frames, one per unpaused tick
  // (-1: the engine takes none; tests set its counts themselves).
  int playbackFrames = -1;
  // The camera moves 1 m along x per frame taken, plus this offset from a frame on.
  int32_t cameraOffsetFrom = -1;
  float cameraOffset = 0;
  bool rateIsPinned = false;  // another mod keeps the rate: SetUpdatesPerSec does not take
  std::vector<std::wstring> modules;
  struct RateCall { int32_t rate, divisor; };
  std::vector<RateCall> rateCalls;
  TrackHeader recordedHeader{};
  std::vector<CameraSample> recorded;
  std::vector<uint32_t> replayedMarkers;
  uint64_t bufferedBytes = 0;

  uint64_t Now() override { return now_; }
  double TicksPerSecond() override { return kHz; }
  uintptr_t Engine() override { return engine; }
  uintptr_t GameObject() override { return objectsReady ? game : 0; }
  uintptr_t DebugHandler() override { return objectsReady ? debug : 0; }
  uintptr_t SaveHandler() override { return objectsReady ? save : 0; }
  uintptr_t LowLevelInput() override { return objectsReady ? input : 0; }
  HostReader Reader() override { return &ReadMemory; }
  bool Write(uintptr_t address, const void* source, size_t byteCount) override;
  bool ReadTiming(EngineTiming& timing) override;
  std::string TypeNameOf(uintptr_t) override { return ".?AVcLuxMapHandler@@"; }
  void AssignString(uintptr_t stringObject, const char16_t* text, size_t length) override;
  uint64_t SaveGameToFile(uintptr_t saveHandler, uintptr_t pathObject, uint8_t flag) override;
  void LoadGameFromFile(uintptr_t saveHandler, uintptr_t pathObject) override;
  void StopInputRecording(uintptr_t lowLevelInput) override;
  void SetUpdatesPerSec(uintptr_t engine, int32_t rate, int32_t divisor) override;
  bool ModuleLoaded(const wchar_t* name) override;
  void Log(int level, const std::wstring& text) override { log.push_back({level, text}); }
  uint32_t Marker() override { return marker; }
  void ReplayMarker(uint32_t replayed) override {
    marker = replayed;
    replayedMarkers.push_back(replayed);
  }
  void SetSessionTick(int32_t tick) override { sessionTick = tick; }
  void PublishStatus(const SessionStatus& published) override { status = published; }
  void StopRenderThreadForQuit() override { renderThreadStopped = true; }
  void FlushReport(uint32_t) override { ++reportFlushes; }
  void CreateTrack(const std::wstring& path) override { tracksCreated.push_back(path); }
  CameraSample BuildSample(int32_t tick) override;
  void AppendSample(const CameraSample& sample) override {
    samples.push_back(sample);
    bufferedBytes += sizeof sample;
  }
  void FlushTrack() override {
    ++flushes;
    bufferedBytes = 0;
  }
  uint64_t BufferedTrackBytes() override { return bufferedBytes; }
  TrackHeader RecordedHeader() override { return recordedHeader; }
  uint32_t RecordedSamples() override { return static_cast<uint32_t>(recorded.size()); }
  const CameraSample* RecordedSample(int32_t tick) override {
    return tick >= 0 && static_cast<size_t>(tick) < recorded.size() ? &recorded[tick] : nullptr;
  }
  void CloseTrack() override { ++closes; }
  void WriteSummary(const std::wstring&, uint32_t ticks, bool stopped) override {
    summaries.push_back({ticks, stopped});
  }

 private:
  static bool ReadMemory(const void* address, void* destination, size_t byteCount);
  uintptr_t Allocate(size_t bytes);

  std::vector<std::unique_ptr<uint8_t[]>> memory_;
  uint64_t now_ = 1000;
  void TakePlaybackFrame();

  int loadTicksLeft_ = 0;
  float cameraX_ = 0;
  std::wstring loadPath_;
  std::wstring loadGameFolder_;
};

}  // namespace tamrisk::testing

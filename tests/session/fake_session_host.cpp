/*
 * Plays the game's side of a session in plain memory: the objects are zeroed blocks, and the
 * controller's reads, writes and calls land in them or in lists the tests inspect. A load spans
 * several ticks: LoadGameFromFile notes the path and game folder and starts a countdown, and Tick
 * finishes it, records the file and starts the recorder or the playback if the debug handler's
 * bytes ask for it. Within a tick the clock moves first, then the load, then one playback frame is
 * taken, and the session runs last, so it sees the state the game has just left.
 */
#include "tests/session/fake_session_host.h"

namespace tamrisk::testing {

using namespace session_field;

FakeSessionHost::FakeSessionHost() {
  engine = Allocate(512);
  game = Allocate(2048);
  debug = Allocate(2048);
  save = Allocate(1100);
  input = Allocate(256);
  progress = Allocate(256);
  SetField<uintptr_t>(game, kGameProgressObject, progress);
  SetField<uint8_t>(engine, kEngineLimitFps, 1);
  SetString(game, kGameFolder, L"C:\\Game\\");
  SetString(save, kSaveFolder, L"saves\\");
  SetString(debug, kDebugInputFile, L"");
}

// The blocks stay at their addresses when memory_ grows and live as long as the host, so the
// returned integers stay valid until then.
uintptr_t FakeSessionHost::Allocate(size_t bytes) {
  memory_.push_back(std::make_unique<uint8_t[]>(bytes));
  std::memset(memory_.back().get(), 0, bytes);
  return reinterpret_cast<uintptr_t>(memory_.back().get());
}

// Rejects null alone; another address must really be readable, or the copy crashes.
bool FakeSessionHost::ReadMemory(const void* address, void* destination, size_t byteCount) {
  if (address == nullptr) return false;
  std::memcpy(destination, address, byteCount);
  return true;
}

bool FakeSessionHost::Write(uintptr_t address, const void* source, size_t byteCount) {
  std::memcpy(reinterpret_cast<void*>(address), source, byteCount);
  return true;
}

bool FakeSessionHost::ReadTiming(EngineTiming& timing) {
  timing.rate = rate;
  timing.passLimit = 4;
  return true;
}

// Writes a 32-byte string object: text or a pointer to it in the first 16 bytes, the length at 16
// and the capacity at 24, both in 16-bit units. "saves\" with 6 units fits inside; "C:\Game\" with
// 8 gets its own block.
void FakeSessionHost::AssignString(uintptr_t stringObject, const char16_t* text, size_t length) {
  uint8_t* object = reinterpret_cast<uint8_t*>(stringObject);
  uint64_t capacity = 7;
  if (length <= 7) {
    std::memset(object, 0, 16);
    std::memcpy(object, text, length * 2);
  } else {
    capacity = length;
    // One unit more than the text leaves a zero terminator, as the block starts zeroed. The block
    // of an earlier text is kept until the host goes away.
    const uintptr_t heap = Allocate((length + 1) * 2);
    std::memcpy(reinterpret_cast<void*>(heap), text, length * 2);
    std::memcpy(object, &heap, 8);
  }
  const uint64_t size = length;
  std::memcpy(object + 16, &size, 8);
  std::memcpy(object + 24, &capacity, 8);
}

std::wstring FakeSessionHost::String(uintptr_t object, uint32_t offset) {
  return FromHostText(ReadHostString(&ReadMemory, object + offset));
}

void FakeSessionHost::SetString(uintptr_t object, uint32_t offset, const std::wstring& text) {
  const HostText host = ToHostText(text);
  AssignString(object + offset, host.c_str(), host.size());
}

uint64_t FakeSessionHost::SaveGameToFile(uintptr_t, uintptr_t pathObject, uint8_t flag) {
  saves.push_back({String(game, kGameFolder) + String(save, kSaveFolder) +
                       FromHostText(ReadHostString(&ReadMemory, pathObject)),
                   flag});
  return saves.size();
}

void FakeSessionHost::LoadGameFromFile(uintptr_t, uintptr_t pathObject) {
  ++loadCalls;
  // Noted before the refusal below, so refused calls have an entry too. The 16 bits hold the
  // record byte and the playback byte after it.
  armFlagsAtLoadCall.push_back(Field<uint16_t>(debug, kDebugRecordAtLoad));
  // A refused load, or one during another load, returns without a sign; the caller can tell only
  // from the unchanged state.
  if (refuseLoads || Field<int32_t>(save, kSaveLoadState) != 0) return;
  SetField<int32_t>(save, kSaveLoadState, 3);
  // The game object's folder is taken now, the save handler's when the file is read.
  loadPath_ = FromHostText(ReadHostString(&ReadMemory, pathObject));
  loadGameFolder_ = String(game, kGameFolder);
  // Tick counts down before it tests, so 5 means the fifth tick from here ends the load; 0 would
  // leave it pending for good.
  loadTicksLeft_ = loadTicks;
}

void FakeSessionHost::StopInputRecording(uintptr_t) {
  ++stopRecordingCalls;
  SetField<uint8_t>(input, kInputRecording, 0);
}

void FakeSessionHost::SetUpdatesPerSec(uintptr_t, int32_t newRate, int32_t divisor) {
  // Recorded even when the rate is pinned, so a test can tell a call without effect from no call.
  rateCalls.push_back({newRate, divisor});
  if (!rateIsPinned) rate = static_cast<uint32_t>(newRate);
}

bool FakeSessionHost::ModuleLoaded(const wchar_t* name) {
  for (const std::wstring& module : modules)
    if (module == name) return true;
  return false;
}

CameraSample FakeSessionHost::BuildSample(int32_t tick) {
  CameraSample sample{};
  sample.tick = tick;
  sample.marker = marker;
  sample.x = cameraX_;
  sample.poseRead = 1;
  return sample;
}

// The engine's playback at the start of a tick: the first frame of the list,
// none while paused; the playback ends at a call that finds the list empty.
void FakeSessionHost::TakePlaybackFrame() {
  if (playbackFrames < 0 || Field<uint8_t>(input, kInputPlaying) == 0 || Field<uint8_t>(input, kInputPaused) != 0)
    return;
  const uint64_t remaining = Field<uint64_t>(input, kInputFramesRemaining);
  // The playing byte outlasts the last frame by one tick: after 600 frames, the 601st call clears
  // it.
  if (remaining == 0) {
    SetField<uint8_t>(input, kInputPlaying, 0);
    return;
  }
  SetField<uint64_t>(input, kInputFramesRemaining, remaining - 1);
  // With 600 frames, 600 remaining gives index 0 and 1 remaining gives 599.
  const int32_t taken = playbackFrames - static_cast<int32_t>(remaining);  // the frame index
  cameraX_ = static_cast<float>(taken) + (cameraOffsetFrom >= 0 && taken >= cameraOffsetFrom ? cameraOffset : 0);
}

void FakeSessionHost::Tick(SessionController& session) {
  now_ += static_cast<uint64_t>(kHz / 60);
  if (loadTicksLeft_ > 0 && --loadTicksLeft_ == 0) {
    // The game reads the file only now, through the folder strings as they are.
    loadedFiles.push_back(loadGameFolder_ + String(save, kSaveFolder) + loadPath_);
    SetField<int32_t>(save, kSaveLoadState, 0);
    if (Field<uint8_t>(debug, kDebugRecordAtLoad) != 0) {
      recorderFile = String(debug, kDebugInputFile);
      SetField<uint8_t>(input, kInputRecording, 1);
    }
    if (Field<uint8_t>(debug, kDebugRecordAtLoad + 1) != 0) {
      SetField<uint8_t>(input, kInputPlaying, 1);
      if (playbackFrames >= 0) {
        SetField<uint64_t>(input, kInputFramesRemaining, static_cast<uint64_t>(playbackFrames));
        SetField<int32_t>(input, kInputFrameCount, playbackFrames);
      }
    }
    // Clears both bytes in one write, so the next load is not armed by this one.
    SetField<uint16_t>(debug, kDebugRecordAtLoad, 0);
  }
  // Runs in the tick that ends the load too, so the session first sees the playback with frame 0
  // already taken.
  TakePlaybackFrame();
  session.OnTick();
}

void FakeSessionHost::TickFor(SessionController& session, double seconds) {
  // Rounds to the nearest whole tick, so a product just below a whole number does not lose one.
  for (int i = 0, n = static_cast<int>(seconds * 60 + 0.5); i < n; ++i) Tick(session);
}

bool FakeSessionHost::Logged(int level, const std::wstring& text) const {
  for (const LogEntry& entry : log)
    if (entry.level == level && entry.text == text) return true;
  return false;
}

size_t FakeSessionHost::CountLogged(const std::wstring& prefix) const {
  size_t count = 0;
  // A match at position 0 is the only one tried, which makes this a prefix test; it adds 1 or 0.
  for (const LogEntry& entry : log) count += entry.text.rfind(prefix, 0) == 0;
  return count;
}

std::wstring FakeSessionHost::LogText() const {
  std::wstring text;
  for (const LogEntry& entry : log) text += std::to_wstring(entry.level) + L" " + entry.text + L"\n";
  return text;
}

}  // namespace tamrisk::testing

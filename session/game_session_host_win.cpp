/*
 * Implements the session host by forwarding to the engine accessors, the profiler and the
 * recording files, and by calling game functions at the addresses given to the constructor. Single
 * fields are read and written through the guarded helpers, but the calls into the game jump
 * straight to the stored address, so an address must be set before its method is used. The last
 * published status is kept here outside any instance and is copied in and out under a lock.
 */
#include "session/game_session_host_win.h"

#include "host/engine_state.h"
#include "host/guarded_memory.h"
#include "profiler/clock.h"
#include "profiler/frame_trace_install.h"
#include "profiler/profiler_api.h"
#include "profiler/reporter.h"
#include "render/render_thread.h"
#include "session/recording_files.h"
#include "session/session_controller.h"
#include "session/session_log.h"

namespace tamrisk {
namespace {

// Microsoft's x64 convention is the one mingw calls with.
using AssignFunction = void* (*)(void* string, const char16_t* text, size_t length);
using SaveFunction = uint64_t (*)(void* saveHandler, void* path, uint8_t flag);
using LoadFunction = uint64_t (*)(void* saveHandler, void* path);
using StopRecordingFunction = void (*)(void* input);
using SetUpdatesPerSecFunction = void (*)(void* engine, int32_t rate, int32_t divisor);

// The name buffer is one byte longer than this and starts zeroed, so a name cut at 95 characters
// still ends in a zero.
constexpr size_t kTypeNameLongest = 95;

// Guards g_status, which is copied whole under it, so a reader never gets a mix of two statuses.
SRWLOCK g_statusLock = SRWLOCK_INIT;
SessionStatus g_status;

// Nothing checks that T matches the function at the address; a wrong signature would pass the
// wrong registers.
template <typename T>
T Function(uintptr_t address) {
  return reinterpret_cast<T>(address);
}

}  // namespace

uint64_t GameSessionHost::Now() { return ReadTsc(); }
double GameSessionHost::TicksPerSecond() { return TscHz(); }
uintptr_t GameSessionHost::Engine() { return GetEngine(); }
uintptr_t GameSessionHost::GameObject() { return GetGameObject(); }
uintptr_t GameSessionHost::DebugHandler() { return GetDebugHandler(); }
uintptr_t GameSessionHost::SaveHandler() { return GetSaveHandler(); }
uintptr_t GameSessionHost::LowLevelInput() { return GetLowLevelInput(); }
HostReader GameSessionHost::Reader() { return &GuardedRead; }

bool GameSessionHost::Write(uintptr_t address, const void* source, size_t byteCount) {
  return GuardedWrite(reinterpret_cast<void*>(address), source, byteCount);
}

bool GameSessionHost::ReadTiming(EngineTiming& timing) { return ReadEngineTiming(timing); }

// From the vtable's complete-object locator: signature 1, type descriptor RVA at 12, name at descriptor + 16.
std::string GameSessionHost::TypeNameOf(uintptr_t object) {
  uintptr_t vtable = 0, locator = 0;
  uint32_t signature = 0, descriptorRva = 0;
  // The locator pointer lies in the 8 bytes just before the vtable's first slot. The test for
  // vtable < 8 keeps the subtraction from wrapping, and any failed read or other signature gives
  // "?".
  if (!ReadPtr(object, 0, vtable) || vtable < 8 || !ReadPtr(vtable - 8, 0, locator) ||
      !ReadU32(locator, 0, signature) || signature != 1 || !ReadU32(locator, 12, descriptorRva))
    return "?";
  char name[kTypeNameLongest + 1] = {};
  // The locator holds an offset from the image base, not a pointer: with base 0x140000000 and
  // offset 0x2000 the name starts at 0x140002010.
  const uintptr_t text = f_.hostBase + descriptorRva + 16;
  size_t length = 0;
  // One byte at a time, because the length is unknown and a single large read could fail as a
  // whole at an unreadable page. A fault here ends the name but keeps the characters already read.
  while (length < kTypeNameLongest && GuardedRead(reinterpret_cast<const void*>(text + length), name + length, 1) &&
         name[length] != 0)
    ++length;
  return length > 0 ? std::string(name, length) : std::string("?");
}

void GameSessionHost::AssignString(uintptr_t stringObject, const char16_t* text, size_t length) {
  Function<AssignFunction>(f_.assign)(reinterpret_cast<void*>(stringObject), text, length);
}

// When f_.save holds the trampoline, this call bypasses the hook on the game's save function.
uint64_t GameSessionHost::SaveGameToFile(uintptr_t saveHandler, uintptr_t pathObject, uint8_t flag) {
  return Function<SaveFunction>(f_.save)(reinterpret_cast<void*>(saveHandler), reinterpret_cast<void*>(pathObject),
                                         flag);
}

// The game's 64-bit result is dropped, so the caller learns nothing here about whether the load
// worked.
void GameSessionHost::LoadGameFromFile(uintptr_t saveHandler, uintptr_t pathObject) {
  Function<LoadFunction>(f_.load)(reinterpret_cast<void*>(saveHandler), reinterpret_cast<void*>(pathObject));
}

// A virtual call made by hand: the function is looked up in the object's own vtable on each call.
// If the vtable or the slot cannot be read, or the slot is null, nothing is called and nothing is
// reported.
void GameSessionHost::StopInputRecording(uintptr_t lowLevelInput) {
  uintptr_t vtable = 0, stop = 0;
  if (!ReadPtr(lowLevelInput, 0, vtable) ||
      !ReadPtr(vtable, session_field::kInputStopRecordingSlot * sizeof(void*), stop) || stop == 0)
    return;
  Function<StopRecordingFunction>(stop)(reinterpret_cast<void*>(lowLevelInput));
}

void GameSessionHost::SetUpdatesPerSec(uintptr_t engine, int32_t rate, int32_t divisor) {
  Function<SetUpdatesPerSecFunction>(f_.setUpdatesPerSec)(reinterpret_cast<void*>(engine), rate, divisor);
}

// Only looks the module up; it neither loads it nor adds a reference to it.
bool GameSessionHost::ModuleLoaded(const wchar_t* name) { return GetModuleHandleW(name) != nullptr; }

void GameSessionHost::Log(int level, const std::wstring& text) { SessionLogText(level, text); }
uint32_t GameSessionHost::Marker() { return GetMarker(); }
void GameSessionHost::ReplayMarker(uint32_t marker) { tamrisk::SetMarker(marker); }
// The namespace prefix is needed: the bare name would find this member first and call it again
// without end. The same holds for the forwards below that share their name with a free function.
void GameSessionHost::SetSessionTick(int32_t tick) { tamrisk::SetSessionTick(tick); }

void GameSessionHost::PublishStatus(const SessionStatus& status) {
  AcquireSRWLockExclusive(&g_statusLock);
  g_status = status;
  ReleaseSRWLockExclusive(&g_statusLock);
}

// Returns a copy, so the caller can use it after the lock is released; the shared lock lets
// several readers in at once.
SessionStatus GameSessionHost::ReadStatus() {
  AcquireSRWLockShared(&g_statusLock);
  const SessionStatus status = g_status;
  ReleaseSRWLockShared(&g_statusLock);
  return status;
}

void GameSessionHost::StopRenderThreadForQuit() { tamrisk::StopRenderThreadForQuit(); }
void GameSessionHost::FlushReport(uint32_t timeoutMs) { tamrisk::FlushReport(timeoutMs); }
void GameSessionHost::CreateTrack(const std::wstring& path) { tamrisk::CreateTrack(path); }
CameraSample GameSessionHost::BuildSample(int32_t tick) { return tamrisk::BuildSample(tick); }
void GameSessionHost::AppendSample(const CameraSample& sample) { tamrisk::AppendSample(sample); }
void GameSessionHost::FlushTrack() { tamrisk::FlushTrack(); }
void GameSessionHost::CloseTrack() { tamrisk::CloseTrack(); }
uint64_t GameSessionHost::BufferedTrackBytes() { return tamrisk::BufferedTrackBytes(); }
void GameSessionHost::WriteSummary(const std::wstring& path, uint32_t ticks, bool stopped) {
  tamrisk::WriteSummary(path, ticks, stopped);
}
TrackHeader GameSessionHost::RecordedHeader() { return RecordedTrackHeader(); }
uint32_t GameSessionHost::RecordedSamples() { return RecordedSampleCount(); }
const CameraSample* GameSessionHost::RecordedSample(int32_t tick) { return RecordedSampleAt(tick); }

}  // namespace tamrisk

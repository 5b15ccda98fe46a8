// The recording files on Windows: the one track writer and the one recorded
// track of the process, over file handles, and the summary file.
#include <windows.h>

#include <memory>

#include "core/append_target_win.h"
#include "core/log.h"
#include "core/other_mods.h"
#include "host/engine_state.h"
#include "profiler/profiler_api.h"
#include "session/camera_sample.h"
#include "session/recording_files.h"
#include "session/session_log.h"
#include "session/session_summary.h"
#include "session/track_reader.h"
#include "session/track_writer.h"

namespace tamrisk {
namespace {

// Reads a track through a handle opened for reading only.
class HandleSource : public TrackSource {
 public:
  explicit HandleSource(HANDLE file) : file_(file) {}
  ~HandleSource() override { CloseHandle(file_); }
  HandleSource(const HandleSource&) = delete;
  HandleSource& operator=(const HandleSource&) = delete;

  bool Size(uint64_t& size) override {
    LARGE_INTEGER value{};
    if (!GetFileSizeEx(file_, &value)) return false;
    size = static_cast<uint64_t>(value.QuadPart);
    return true;
  }

  uint64_t Read(void* destination, uint64_t size) override {
    auto* at = static_cast<char*>(destination);
    uint64_t got = 0;
    while (got < size) {
      const uint64_t left = size - got;
      const DWORD chunk = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
      DWORD done = 0;
      if (!ReadFile(file_, at + got, chunk, &done, nullptr) || done == 0) break;
      got += done;
    }
    return got;
  }

 private:
  HANDLE file_;
};

void WarnTrack(std::wstring_view text) { SessionLogText(kWarn, text); }

// Rate and pass limit for a header or the summary; 0 and 0 when the engine cannot be read.
void ReadRateAndPassLimit(int32_t& rate, int32_t& passLimit) {
  EngineTiming timing;
  const bool read = ReadEngineTiming(timing);
  rate = read ? static_cast<int32_t>(timing.rate) : 0;
  passLimit = read ? static_cast<int32_t>(timing.passLimit) : 0;
}

TrackWriter g_writer(WarnTrack);
RecordedTrack g_recorded;

}  // namespace

void CreateTrack(const std::wstring& path) {
  // The track open before (if any) is closed first: the new one may replace the same file.
  g_writer.Close();
  std::unique_ptr<AppendTarget> target;
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    SessionLog(kWarn, L"cannot create %ls; no camera track", path.c_str());
  else
    target = std::make_unique<HandleTarget>(file, true);
  int32_t rate = 0, passLimit = 0;
  ReadRateAndPassLimit(rate, passLimit);
  g_writer.Start(std::move(target), path, rate, passLimit);
}

void AppendSample(const CameraSample& sample) { g_writer.Append(sample); }
void FlushTrack() { g_writer.Flush(); }
void CloseTrack() { g_writer.Close(); }
uint64_t BufferedTrackBytes() { return g_writer.BufferedBytes(); }

CameraSample BuildSample(int32_t tick) {
  CameraPose pose;
  const bool read = ReadCameraPose(pose);
  return MakeCameraSample(tick, GetMarker(), read ? &pose : nullptr);
}

bool ReadTrack(const std::wstring& path) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  HandleSource source(file);
  return g_recorded.Read(source);
}

const CameraSample* RecordedSampleAt(int32_t tick) { return g_recorded.SampleAt(tick); }
const TrackHeader& RecordedTrackHeader() { return g_recorded.Header(); }
uint32_t RecordedSampleCount() { return g_recorded.Count(); }

void WriteSummary(const std::wstring& path, uint32_t ticks, bool stopped) {
  SummaryFields fields;
  ReadRateAndPassLimit(fields.rate, fields.passLimit);
  SYSTEMTIME now;
  GetLocalTime(&now);
  fields.created = {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
  fields.ticks = ticks;
  // At the end the marker of the recording's last sample, at the start (or with no sample) the current one.
  if (!stopped || !g_writer.LastMarker(fields.markers)) fields.markers = GetMarker();
  fields.rilmont = GetModuleHandleW(kRilmontModule) != nullptr;
  fields.fpsunlock = GetModuleHandleW(kMossgateModule) != nullptr;
  fields.stopped = stopped;

  char text[kSummaryCapacity];
  const size_t length = FormatSummary(fields, text);
  if (length == 0) return;
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, text, static_cast<DWORD>(length), &written, nullptr);
  CloseHandle(file);
}

}  // namespace tamrisk

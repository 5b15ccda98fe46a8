// The session's per-tick cost while recording: the controller's OnTick with the
// camera sample written to a real track file each tick (the game's objects are
// plain memory read through the guarded copies), against two baselines measured
// in the same run: OnTick while idle, and a bare 32-byte WriteFile per tick
// (the floor of a flush). Also counts allocations made while recording, and
// times ReadTrack of a one-hour track file against reading its bytes bare.
// Windows build, run under wine. Usage: session_tick_bench [ticks, default 20000]
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/guarded_memory.h"
#include "session/recording_files.h"
#include "session/session_controller.h"
#include "tests/session/allocation_count.h"
#include "tests/session/fake_session_host.h"

namespace tamrisk {
namespace {

using Clock = std::chrono::steady_clock;

// The fake game, with the track going to a real file and memory read guarded.
class FileTrackHost : public testing::FakeSessionHost {
 public:
  HostReader Reader() override { return &GuardedRead; }
  void CreateTrack(const std::wstring& path) override { tamrisk::CreateTrack(path); }
  void AppendSample(const CameraSample& sample) override { tamrisk::AppendSample(sample); }
  void FlushTrack() override { tamrisk::FlushTrack(); }
  void CloseTrack() override { tamrisk::CloseTrack(); }
  void WriteSummary(const std::wstring& path, uint32_t ticks, bool stopped) override {
    tamrisk::WriteSummary(path, ticks, stopped);
  }
};

struct Percentiles {
  double p50, p99;
};

// `micros` is sized before the timed loop, so the loop itself allocates nothing.
template <typename Step>
Percentiles TimeTicks(int ticks, std::vector<double>& micros, Step step) {
  for (int i = 0; i < ticks; ++i) {
    const Clock::time_point start = Clock::now();
    step();
    micros[i] = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
  }
  std::sort(micros.begin(), micros.end());
  return {micros[ticks / 2], micros[ticks * 99 / 100]};
}

std::wstring TempFile(const wchar_t* name) {
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  return std::wstring(folder) + name;
}

int Run(int ticks) {
  SessionConfig config;
  config.mode = kSessionRecord;
  config.recording = TempFile(L"tamrisk_session_bench");
  config.startTimeoutSeconds = 1e9;
  FileTrackHost game;
  SessionController session(game, config, DeriveSessionPaths(config, TempFile(L"")));
  session.Activate(kStateIdle);
  std::vector<double> micros(ticks);

  const Percentiles idle = TimeTicks(ticks, micros, [&] { game.Tick(session); });

  session.RequestF11();
  for (int i = 0; i < 600 && session.State() != kStateRecording; ++i) game.Tick(session);
  if (session.State() != kStateRecording) {
    std::fprintf(stderr, "the recording did not start\n");
    return 1;
  }
  uint64_t allocations = 0;
  Percentiles recording;
  {
    const AllocationCount counted;
    recording = TimeTicks(ticks, micros, [&] { game.Tick(session); });
    allocations = counted.Allocations();
  }
  session.RequestF11();
  game.Tick(session);

  const std::wstring floorPath = TempFile(L"tamrisk_session_bench_floor.bin");
  HANDLE file = CreateFileW(floorPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
  const CameraSample sample{};
  const Percentiles write = TimeTicks(ticks, micros, [&] {
    DWORD written = 0;
    WriteFile(file, &sample, sizeof sample, &written, nullptr);
  });
  CloseHandle(file);
  DeleteFileW(floorPath.c_str());
  for (const wchar_t* suffix : {L".track", L".session.txt"}) DeleteFileW((config.recording + suffix).c_str());

  // A one-hour 60 Hz track through the plugin's reader, against reading its bytes bare.
  const std::wstring hourPath = TempFile(L"tamrisk_session_bench_hour.track");
  CreateTrack(hourPath);
  for (int32_t tick = 0; tick < 216000; ++tick) {
    CameraSample hourSample{};
    hourSample.tick = tick;
    AppendSample(hourSample);
    if (BufferedTrackBytes() > 8191) FlushTrack();
  }
  CloseTrack();
  double readSeconds = 1e9, bareSeconds = 1e9;
  std::vector<char> bytes(24 + 216000 * 32);
  for (int round = 0; round < 10; ++round) {
    Clock::time_point start = Clock::now();
    const bool read = ReadTrack(hourPath) && RecordedSampleCount() == 216000;
    readSeconds = std::min(readSeconds, std::chrono::duration<double>(Clock::now() - start).count());
    start = Clock::now();
    HANDLE hour = CreateFileW(hourPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD got = 0;
    ReadFile(hour, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    CloseHandle(hour);
    bareSeconds = std::min(bareSeconds, std::chrono::duration<double>(Clock::now() - start).count());
    if (!read || got != bytes.size()) {
      std::fprintf(stderr, "the one-hour track did not read back\n");
      return 1;
    }
  }
  DeleteFileW(hourPath.c_str());
  std::printf("ReadTrack of a one-hour 60 Hz track (216000 samples), best of 10: %.2f ms; bare ReadFile %.2f ms "
              "(%.2fx)\n",
              readSeconds * 1e3, bareSeconds * 1e3, readSeconds / bareSeconds);

  std::printf("OnSessionTick over %d ticks, us per tick (p50 / p99):\n", ticks);
  std::printf("  recording (sample written each tick): %.2f / %.2f\n", recording.p50, recording.p99);
  std::printf("  idle:                                 %.2f / %.2f\n", idle.p50, idle.p99);
  std::printf("  bare 32-byte WriteFile:               %.2f / %.2f\n", write.p50, write.p99);
  std::printf("  recording / bare write: %.2fx p50, %.2fx p99\n", recording.p50 / write.p50, recording.p99 / write.p99);
  std::printf("  allocations while recording: %llu\n", static_cast<unsigned long long>(allocations));
  return 0;
}

}  // namespace
}  // namespace tamrisk

int main(int argc, char** argv) { return tamrisk::Run(argc > 1 ? std::max(100, std::atoi(argv[1])) : 20000); }

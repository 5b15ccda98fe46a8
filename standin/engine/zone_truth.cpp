#include "standin/engine/zone_truth.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace standin {
namespace zone_truth_detail {

bool g_on = false;

namespace {

// One per leaf zone name (the engine passes the same pointer every time).
struct Totals {
  const char* name;
  std::uint64_t calls;
  std::uint64_t ticks;
  std::uint64_t maxTicks;  // the longest call
};
constexpr int kMaxZones = 32;
Totals g_totals[kMaxZones];
int g_zoneCount = 0;
std::uint64_t g_unrecorded = 0;  // ends of names beyond kMaxZones

}  // namespace

void Add(const char* name, std::uint64_t ticks) {
  for (int i = 0; i < g_zoneCount; ++i) {
    if (g_totals[i].name == name) {
      g_totals[i].calls += 1;
      g_totals[i].ticks += ticks;
      if (ticks > g_totals[i].maxTicks) g_totals[i].maxTicks = ticks;
      return;
    }
  }
  if (g_zoneCount == kMaxZones) {
    ++g_unrecorded;
    return;
  }
  g_totals[g_zoneCount++] = {name, 1, ticks, ticks};
}

}  // namespace zone_truth_detail

namespace {

using namespace zone_truth_detail;

constexpr size_t kEntryBytes = 8;
unsigned char g_beginBytes[kEntryBytes];
unsigned char g_endBytes[kEntryBytes];
bool g_bytesNoted = false;
int g_hooksLiveAtStart = -1;  // -1: not known (bytes not noted)

// A time stamp and the performance counter read as close together as the
// thread gets them: the pair with the shortest gap of a few, the stamp taken
// in the middle of that gap.
struct ClockPair {
  std::uint64_t tsc = 0;
  std::int64_t counter = 0;
};

ClockPair ReadClockPair() {
  ClockPair best;
  std::uint64_t bestGap = ~0ull;
  for (int i = 0; i < 16; ++i) {
    LARGE_INTEGER counter;
    const std::uint64_t before = __builtin_ia32_rdtsc();
    QueryPerformanceCounter(&counter);
    const std::uint64_t after = __builtin_ia32_rdtsc();
    if (after - before < bestGap) {
      bestGap = after - before;
      best = {before + (after - before) / 2, counter.QuadPart};
    }
  }
  return best;
}

ClockPair g_start, g_finish;
double g_readTicks = 0;

// Ticks from one time stamp to the next when read back to back: what a read
// adds to the code around it (the best of a few runs of reads).
double TimeStampReadTicks() {
  constexpr int kReads = 4096;
  double best = 1e30;
  for (int round = 0; round < 8; ++round) {
    const std::uint64_t first = __builtin_ia32_rdtsc();
    std::uint64_t last = first;
    for (int i = 0; i < kReads; ++i) last = __builtin_ia32_rdtsc();
    const double ticks = static_cast<double>(last - first) / kReads;
    if (ticks < best) best = ticks;
  }
  return best;
}

bool Hooked(const void* code, const unsigned char* noted) {
  return std::memcmp(code, noted, kEntryBytes) != 0;
}

}  // namespace

void NoteZoneEntryBytes() {
  std::memcpy(g_beginBytes, reinterpret_cast<const void*>(&game_BeginZone), kEntryBytes);
  std::memcpy(g_endBytes, reinterpret_cast<const void*>(&game_EndZone), kEntryBytes);
  g_bytesNoted = true;
}

void StartZoneTruth() {
  if (g_bytesNoted) {
    g_hooksLiveAtStart = Hooked(reinterpret_cast<const void*>(&game_BeginZone), g_beginBytes) &&
                                 Hooked(reinterpret_cast<const void*>(&game_EndZone), g_endBytes)
                             ? 1
                             : 0;
  }
  g_readTicks = TimeStampReadTicks();
  g_start = ReadClockPair();
  g_on = true;
}

void FinishZoneTruth() {
  g_on = false;
  g_finish = ReadClockPair();
}

bool WriteZoneTruth(const std::wstring& path, std::wstring& error) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  const double seconds = static_cast<double>(g_finish.counter - g_start.counter) / static_cast<double>(frequency.QuadPart);
  // The time-stamp counter's rate over the whole loop: the stamps convert to
  // microseconds without a calibration of their own.
  const double tscHz = seconds > 0 ? static_cast<double>(g_finish.tsc - g_start.tsc) / seconds : 0;
  if (tscHz <= 0) return error = L"no loop was timed for " + path, false;

  FILE* file = _wfopen(path.c_str(), L"w");
  if (!file) return error = L"cannot write " + path, false;
  std::fprintf(file, "# tsc_hz=%.1f seconds=%.6f hooks_live_at_start=%d unrecorded=%llu read_ticks=%.1f\n", tscHz,
               seconds, g_hooksLiveAtStart, static_cast<unsigned long long>(g_unrecorded), g_readTicks);
  std::fprintf(file, "zone,calls,ticks,us,max_us\n");
  for (int i = 0; i < g_zoneCount; ++i) {
    const Totals& t = g_totals[i];
    std::fprintf(file, "%s,%llu,%llu,%.3f,%.3f\n", t.name, static_cast<unsigned long long>(t.calls),
                 static_cast<unsigned long long>(t.ticks), static_cast<double>(t.ticks) * 1e6 / tscHz,
                 static_cast<double>(t.maxTicks) * 1e6 / tscHz);
  }
  const bool written = std::fclose(file) == 0;
  if (!written) return error = L"cannot write " + path, false;
  std::printf("zone_truth: zones=%d tsc_mhz=%.6f seconds=%.3f hooks_live_at_start=%d\n", g_zoneCount, tscHz / 1e6,
              seconds, g_hooksLiveAtStart);
  std::fflush(stdout);
  return true;
}

}  // namespace standin

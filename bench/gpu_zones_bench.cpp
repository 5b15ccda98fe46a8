// GPU zones' costs on the CPU, each beside its baseline in the same run:
// - a zone pair on a thread other than the main one, with GPU zones' observer
//   set but outside a timed frame, against the same pair with no observer;
// - a frame of zones and GL draws timed with queries (Mesa under wine) against
//   the same frame untimed.
// Run under wine with a display (scripts/wine-env.sh, tamrisk_wine_up).
#include <windows.h>
#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "probes/gpu_zones.h"
#include "profiler/clock.h"
#include "profiler/profiler_api.h"
#include "profiler/zone_tls_win.h"
#include "standin/sdl2/wgl_window.h"

namespace {

using tamrisk::ReadTsc;

const char kOuter[] = "BenchOuter";
const char kInner[] = "BenchInner";
constexpr int kPairsPerBurst = 10000;
constexpr int kBursts = 200;

double MeasureTscHz() {
  const auto start = std::chrono::steady_clock::now();
  const uint64_t startTsc = ReadTsc();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return static_cast<double>(ReadTsc() - startTsc) / seconds;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void Begin(const char* name) {
  tamrisk::TheZoneProfiler().OnBegin(tamrisk::ThisThreadZoneStack(), tamrisk::ThisThreadId(), name, ReadTsc());
}
void End(const char* name) {
  tamrisk::TheZoneProfiler().OnEnd(tamrisk::ThisThreadZoneStack(), tamrisk::ThisThreadId(), name, ReadTsc());
}

// Nanoseconds per inner zone pair, one burst.
double PairBurstNs(double tscHz) {
  Begin(kOuter);
  const uint64_t start = ReadTsc();
  for (int i = 0; i < kPairsPerBurst; ++i) {
    Begin(kInner);
    End(kInner);
  }
  const uint64_t ticks = ReadTsc() - start;
  End(kOuter);
  return static_cast<double>(ticks) / tscHz * 1e9 / kPairsPerBurst;
}

// The profiler's observer switched on and off between bursts, so that both
// see the same machine.
void ObserverCost(double tscHz) {
  std::vector<double> without, with;
  for (int i = 0; i < 20; ++i) PairBurstNs(tscHz);
  for (int b = 0; b < kBursts; ++b) {
    tamrisk::SetZoneObserver(nullptr);
    without.push_back(PairBurstNs(tscHz));
    tamrisk::InstallGpuZones();
    with.push_back(PairBurstNs(tscHz));
  }
  const double a = Median(without), b = Median(with);
  std::printf("zone pair, another thread: %.2f ns without the observer, %.2f ns with it outside timed frames: "
              "+%.2f ns per pair, ratio %.3f\n",
              a, b, b - a, b / a);
}

// A GL window as the stand-in game opens one; its context current on this thread.
HGLRC MakeContext() {
  HWND window = nullptr;
  HDC dc = nullptr;
  if (!standin_sdl::OpenGlWindow(640, 360, window, dc)) return nullptr;
  HGLRC context = wglCreateContext(dc);
  return context != nullptr && wglMakeCurrent(dc, context) ? context : nullptr;
}

// One frame of zones, each drawing a small quad; the CPU time of the frame.
double FrameUs(double tscHz, int zones) {
  const uint64_t start = ReadTsc();
  tamrisk::BeginTimedFrame();
  Begin(kOuter);
  for (int i = 0; i < zones; ++i) {
    Begin(kInner);
    glBegin(GL_TRIANGLES);
    glVertex2f(-0.1f, -0.1f);
    glVertex2f(0.1f, -0.1f);
    glVertex2f(0.0f, 0.1f);
    glEnd();
    End(kInner);
  }
  End(kOuter);
  tamrisk::EndTimedFrame();
  const uint64_t ticks = ReadTsc() - start;
  glFinish();
  return static_cast<double>(ticks) / tscHz * 1e6;
}

void TimedFrameCost(double tscHz) {
  if (MakeContext() == nullptr) {
    std::printf("timed frame: no GL context\n");
    return;
  }
  std::printf("GL: %s, %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
              reinterpret_cast<const char*>(glGetString(GL_VERSION)));
  tamrisk::InstallGpuZones();
  for (int zones : {10, 100, 500}) {
    std::vector<double> timed, untimed;
    for (int frame = 0; frame < 8 * 60; ++frame) (frame % 8 == 0 ? timed : untimed).push_back(FrameUs(tscHz, zones));
    const double t = Median(timed), u = Median(untimed);
    std::printf("frame of %d zone pairs with draws: %.1f us timed, %.1f us untimed (CPU time): ratio %.3f\n", zones,
                t, u, t / u);
  }
}

}  // namespace

int main() {
  const double tscHz = MeasureTscHz();
  tamrisk::SetClockFrequency(tscHz, true);
  std::printf("time-stamp counter %.1f MHz\n", tscHz / 1e6);
  ObserverCost(tscHz);
  TimedFrameCost(tscHz);
  return 0;
}

// A synthetic one-hour run's report files for tamrisk-report's benchmark:
// 144 frames/s (about 520,000 rows of Tamrisk.frames.csv) with jitter, a long
// frame now and then, 60 logic ticks/s, an F9 marker every ten minutes and a
// session counting ticks in the middle twenty; 5 s report windows with their
// .windows.csv, .tracked.csv and .zones.csv rows for a 40-zone main thread and
// a few worker zones. Rows in the plugin's formats, headers from its code.
// Usage: report_synthetic_run FOLDER [seconds, default 3600]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "profiler/frame_report.h"
#include "profiler/text_append.h"
#include "profiler/zone_report.h"

namespace {

struct Zone {
  int node, parent, depth;
  std::string path;
  double usPerFrame;  // exclusive
};

std::vector<Zone> Zones() {
  std::vector<Zone> zones = {{0, -1, 0, "EngineLoop", 40}, {1, 0, 1, "EngineLoop/GameLoop", 30},
                             {2, 0, 1, "EngineLoop/OnDraw", 60}, {3, 0, 1, "EngineLoop/RenderAll", 50},
                             {4, 0, 1, "EngineLoop/SwapBuffers", 200}};
  const char* logic[] = {"UpdateInput", "UpdatePhysics", "NewtonUpdate", "UpdateScripts", "UpdateAI", "UpdateSound",
                         "UpdateParticles", "UpdateMap", "UpdateEntities", "UpdateCamera", "UpdatePlayer",
                         "UpdateLights", "UpdateAnimations", "UpdateDecals"};
  for (int i = 0; i < 14; ++i)
    zones.push_back({5 + i, 1, 2, std::string("EngineLoop/GameLoop/") + logic[i], 20.0 + 15 * (i % 5)});
  const char* render[] = {"RenderWorld", "Setup", "RenderObjects", "ShadowMaps", "Lighting", "Translucent",
                          "PostEffects", "PostEffectsCallback", "Gui", "Occlusion", "Reflections", "Fog",
                          "Decals", "Particles", "Sky", "Water", "Bloom", "ToneMap", "Outline", "Overlay", "Flush"};
  for (int i = 0; i < 21; ++i)
    zones.push_back({19 + i, 3, 2, std::string("EngineLoop/RenderAll/") + render[i], 35.0 + 20 * (i % 7)});
  return zones;
}

bool WriteFile(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: report_synthetic_run FOLDER [seconds]\n");
    return 2;
  }
  const std::string folder = argv[1];
  const double seconds = argc > 2 ? std::atof(argv[2]) : 3600;
  constexpr double kFrameUs = 1e6 / 144, kTickUs = 1e6 / 60, kWindowS = 5;
  std::mt19937_64 random(42);
  std::normal_distribution<double> jitter(0, 250);

  std::string frames = tamrisk::FramesCsvHeader();
  std::string windows = tamrisk::kWindowsCsvHeader;
  std::string zones = tamrisk::kZonesCsvHeader;
  std::string tracked = tamrisk::kTrackedCsvHeader;
  frames.reserve(static_cast<size_t>(seconds * 144 * 160));
  const std::vector<Zone> zoneList = Zones();

  double beginUs = 0, nextTickUs = 0, previousBeginUs = -1;
  uint64_t window = 1, windowFrames = 0, windowTicks = 0, frameCount = 0;
  double windowEndS = kWindowS;
  while (beginUs < seconds * 1e6) {
    double frameUs = kFrameUs + jitter(random);
    if (frameCount % 487 == 486) frameUs += 14000;  // a long frame now and then
    if (frameUs < 2000) frameUs = 2000;
    unsigned ticks = 0;
    while (nextTickUs <= beginUs) {
      ++ticks;
      nextTickUs += kTickUs;
    }
    const double elapsedS = beginUs / 1e6;
    const unsigned marker = static_cast<unsigned>(elapsedS / 600);
    const long tick = elapsedS >= 1200 && elapsedS < 2400 ? static_cast<long>((elapsedS - 1200) * 60) : -1;
    const double interval = previousBeginUs < 0 ? 0 : beginUs - previousBeginUs;
    const double total = frameUs * 0.62;
    tamrisk::AppendFormat(frames,
                          "%llu,%.3f,%.1f,%.1f,%u,1,%.1f,%.1f,%.1f,%.1f,%.1f,0.0,0.0,%.1f,0.0,0.0,%.1f,%.1f,%.1f,%u,%.1f,"
                          "60,4,1,%u,%ld\n",
                          static_cast<unsigned long long>(window), beginUs / 1000, interval, total, ticks,
                          ticks * 1400.0, ticks * 150.0, 900.0, total * 0.5, 300.0, 210.0, 180.0, 12.0, 9.0,
                          static_cast<unsigned>(frameUs * 4), frameUs * 0.38, marker, tick);
    ++windowFrames;
    windowTicks += ticks;
    ++frameCount;
    previousBeginUs = beginUs;
    beginUs += frameUs;

    if (beginUs / 1e6 >= windowEndS) {
      tamrisk::AppendFormat(windows, "%llu,%.3f,%.3f,%llu,%llu,%.1f,%llu,0,0,0,0,%zu,base,%llu,%.1f,%u,%ld\n",
                            static_cast<unsigned long long>(window), windowEndS, kWindowS,
                            static_cast<unsigned long long>(windowFrames), static_cast<unsigned long long>(windowTicks),
                            windowFrames * 38.0, static_cast<unsigned long long>(windowFrames * 90),
                            zoneList.size() + 4, static_cast<unsigned long long>(windowFrames * 3000),
                            windowFrames * 900.0, marker, tick);
      for (const Zone& zone : zoneList) {
        const uint64_t calls = zone.parent == 1 || zone.node == 1 ? windowTicks : windowFrames;
        const double excl = zone.usPerFrame * static_cast<double>(calls) * (1 + 0.05 * std::sin(window * 0.1 + zone.node));
        tamrisk::AppendFormat(zones, "%llu,%.3f,%.3f,%d,%d,%d,main,%llu,%.3f,%.3f,%.3f",
                              static_cast<unsigned long long>(window), windowEndS, kWindowS, zone.node, zone.parent,
                              zone.depth, static_cast<unsigned long long>(calls), excl * (zone.depth < 2 ? 3 : 1),
                              excl, zone.usPerFrame * 3);
        for (int h = 0; h < 16; ++h)
          tamrisk::AppendFormat(zones, ",%llu", static_cast<unsigned long long>(h == 7 ? calls : 0));
        zones += "," + zone.path + "\n";
      }
      for (int worker = 0; worker < 4; ++worker)
        tamrisk::AppendFormat(zones,
                              "%llu,%.3f,%.3f,%d,-1,0,other,%llu,%.3f,%.3f,50.000,0,0,0,0,0,0,%llu,0,0,0,0,0,0,0,0,0,"
                              "Job%d\n",
                              static_cast<unsigned long long>(window), windowEndS, kWindowS, 60 + worker,
                              static_cast<unsigned long long>(windowFrames * 2), windowFrames * 40.0,
                              windowFrames * 40.0, static_cast<unsigned long long>(windowFrames * 2), worker);
      for (const char* name : {"EngineLoop", "GameLoop", "NewtonUpdate", "OnDraw", "RenderAll", "SwapBuffers",
                               "UpdatePhysics", "VariableUpdate"})
        tamrisk::AppendFormat(tracked, "%llu,%.3f,%s,%llu,%.1f,%.1f,%.1f,%.1f,%.1f,%.1f\n",
                              static_cast<unsigned long long>(window), windowEndS, name,
                              static_cast<unsigned long long>(windowFrames), 4300.0, 4200.0, 4700.0, 5000.0, 9000.0,
                              18000.0);
      ++window;
      windowFrames = windowTicks = 0;
      windowEndS += kWindowS;
    }
  }
  const std::string base = folder + "/Tamrisk";
  const std::string log = "[2027-01-01 00:00:00.000] [INFO] Tamrisk 1.0.0 (ASI plugin), PID 4711\r\n";
  if (!WriteFile(base + ".frames.csv", frames) || !WriteFile(base + ".windows.csv", windows) ||
      !WriteFile(base + ".zones.csv", zones) || !WriteFile(base + ".tracked.csv", tracked) ||
      !WriteFile(base + ".log", log)) {
    std::fprintf(stderr, "report_synthetic_run: cannot write into %s\n", folder.c_str());
    return 1;
  }
  std::printf("%llu frames, %llu windows in %s\n", static_cast<unsigned long long>(frameCount),
              static_cast<unsigned long long>(window - 1), folder.c_str());
  return 0;
}

#pragma once
// The stand-in game's command line.
#include <cstdint>
#include <string>
#include <vector>

namespace standin {

struct BytePatch {
  std::uint32_t rva = 0;
  std::uint8_t value = 0;
};

enum class ForeignJump { kE9, kFF25 };

struct ForeignHook {
  std::string site;                 // "BeginZone", "EndZone" or "WantUpdate"
  ForeignJump jump = ForeignJump::kE9;
};

struct ByteDump {
  std::uint32_t rva = 0;
  std::uint32_t count = 0;
};

struct Options {
  double seconds = 1.0;             // run time, unless frames is set
  long frames = 0;                  // drawn frames to run; 0: run for the time
  int rate = 60;                    // logic ticks per second
  int passLimit = 4;                // most ticks in one engine-loop pass
  bool limitFps = true;             // passes without a due tick do not draw
  double timeScale = 1.0;
  int workMicros = 0;               // synthetic work in each leaf zone
  bool profiler = false;            // the engine's own profiler object exists
  int workers = 0;                  // job worker threads that run zones too
  int startupMillis = 0;            // load time between the plugins and the loop
  std::vector<std::wstring> extraPlugins;  // files beside the game loaded as plugins too, whatever their name
  bool updateLog = false;           // the engine's update-log byte
  bool window = false;              // a real window and GL context (needs a display)
  std::vector<BytePatch> patches;
  std::vector<ForeignHook> foreignHooks;
  bool toggleProtection = false;    // another mod keeps switching the zone sites' page protection
  std::vector<ByteDump> dumps;
  long long zoneBench = 0;         // zone pairs timed on the main thread before the plugins load and after the run
  std::wstring truthFile;           // where the main thread's own leaf-zone times go (CSV); empty: not measured
  int lingerMillis = 0;             // time the game stays up after the run, with no zones, before it exits
  std::vector<std::string> droppedClasses;  // classes whose type information is renamed away
  // Odd zones in every drawn pass (directly inside EngineLoop):
  bool oddNames = false;            // "Load, Save" > "Read/Write"
  int deepZones = 0;                // a chain of this many nested "Deep" zones
  bool unbalancedZones = false;     // "OpenA" > "OpenB" > "OpenC" closed by OpenA's end; an end of "Stray"
  int pressF9 = 0;                  // presses of F9 the game's own input sends (needs --window 1)
};

// Parses "--name value" pairs; on an unknown or malformed option returns false
// and describes it in error.
bool ParseOptions(const std::vector<std::wstring>& args, Options& options, std::wstring& error);

}  // namespace standin

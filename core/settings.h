#pragma once
// Every key of the INI file beside the DLL, read once at start-up and then
// passed read-only to the install operations and the reporter.
#include <cstdint>
#include <string>

namespace tamrisk {

struct Settings {
  // [General]
  bool enabled = true;
  // [Probe]
  bool zones = true;
  bool newton = true;
  bool jobs = true;
  bool scripts = true;
  bool sampler = false;
  int32_t sampleHz = 2000;
  std::wstring sampleScope = L"logic";  // "logic" or "all"
  bool sampleThreadRender = false;
  bool report = true;
  int32_t reportIntervalSeconds = 5;
  int32_t zoneDepth = 0;
  bool frameTrace = false;
  bool queryWaits = false;
  bool gpuMonitor = false;
  bool gpuZones = false;
  bool coreClock = false;
  bool charBody = false;
  bool animation = false;
  // [Fixes]
  double groundGraceRate = 0;
  // [Census]
  bool censusEnabled = false;
  bool censusVirtualCalls = true;
  bool censusGl = true;
  std::wstring censusExclude = L"std::,Concurrency::,type_info";
  // [FieldWatch]
  bool fieldWatchEnabled = false;
  std::wstring fieldWatchClasses;
  std::wstring fieldWatchPaths;
  int32_t fieldWatchObjectsPerClass = 16384;
  bool fieldWatchLag = false;
  bool fieldWatchLagStageSetup = false;
  // [RenderThread]
  bool renderThreadEnabled = false;
  double mainSpinMicroseconds = 50;
  double renderSpinMicroseconds = 50;
  std::wstring affinity = L"none";  // "none", "same", "sibling", "cores"
  int32_t mainCpu = -1;
  uint64_t renderMask = 0;
  bool asyncPresent = false;
  bool overlapPasses = false;
  bool overlapCulling = false;
  bool gpuTiming = false;
  bool skipPresent = false;
  bool releaseAtPost = false;
  bool patchAnimationCheck = true;
  bool mainThreadPalettes = true;
  bool renderJobs = false;
  int32_t renderJobWorkers = 0;
  // [Present]
  std::wstring presentMode = L"native";  // "native" or "dxgi"
  std::wstring presentInterop = L"memory";  // "memory" or "nvdx"
  // [LockStep]
  std::wstring lockStepMode = L"off";  // "off", "paced", "unpaced", "variable"
  double maxStepMs = 1000.0 / 60.0;
  // [Capture]
  std::wstring captureTicks;
  int32_t captureHashEvery = 0;
  bool captureDeterministic = false;
  // [Session]
  std::wstring sessionMode = L"off";  // "off", "record", "playback"
  std::wstring sessionRecording;
  double sessionStartDelaySeconds = 5;
  double sessionExitDelaySeconds = 3;
  double sessionStartTimeoutSeconds = 180;
  std::wstring sessionForceRate = L"auto";  // "auto", "always", "never"
  bool sessionRedirectSaves = true;
  std::wstring sessionAutoLoad;
  double sessionAutoRecordAfterSeconds = 5;
  double sessionAutoRecordSeconds = 0;
  std::wstring sessionAutoRecordInput;
  bool sessionRecordFromSave = false;
  std::wstring sessionLimitFps;  // "", "on", "off"
  std::wstring sessionVariableUpdate = L"tick";  // "tick" or "frame"
  std::wstring sessionFollowGameTime = L"auto";  // "auto", "on", "off"
  // [Experiment]
  int32_t newtonThreads = 0;
  int32_t newtonSolverModel = -1;
  int32_t newtonFrictionModel = -1;
  int32_t newtonPlatform = -1;
  std::wstring experimentSteps;
  int32_t experimentStepWindows = 3;
};

// Where the readers get a key's value: the INI file on Windows, a table in tests.
// Returns the value as the system reads it (up to 511 characters), untrimmed;
// empty for a missing file, section or key.
class IniSource {
 public:
  virtual ~IniSource() = default;
  virtual std::wstring Get(const wchar_t* section, const wchar_t* key) const = 0;
};

std::wstring ReadRaw(const IniSource& ini, const wchar_t* section, const wchar_t* key);
std::wstring ReadWord(const IniSource& ini, const wchar_t* section, const wchar_t* key);
bool ReadBool(const IniSource& ini, const wchar_t* section, const wchar_t* key, bool fallback);
int32_t ReadInt(const IniSource& ini, const wchar_t* section, const wchar_t* key, int32_t fallback);
double ReadFloat(const IniSource& ini, const wchar_t* section, const wchar_t* key, double fallback, double minimum,
                 double maximum);

// Starts from the defaults and reads every key in the file's documented order.
Settings ReadSettings(const IniSource& ini);

// Reads the INI file at the path (Windows: GetPrivateProfileStringW).
Settings ReadSettings(const std::wstring& iniPath);

// The body of the "Settings: " log line.
std::wstring FormatSettings(const Settings& settings);

}  // namespace tamrisk

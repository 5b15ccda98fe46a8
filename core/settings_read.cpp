/*
 * Fills a Settings from any IniSource, handing the struct's own defaults back in as fallbacks. A
 * value passes through a chain: ReadRaw cuts and trims it, ReadWord lowers its case, and the typed
 * readers parse it or fall back when the text is unusable. Numbers out of range are pulled to the
 * nearest limit rather than refused, and nothing is reported to the caller. A few fields depend on
 * ones read before them, so ReadSettings has to keep those reads in order.
 */
#include <cerrno>
#include <cmath>
#include <climits>
#include <cstdlib>
#include <cwctype>
#include <initializer_list>

#include "core/settings.h"

namespace tamrisk {
namespace {

// The upper limit is applied last, so low must not lie above high.
int32_t Clamp(int32_t value, int32_t low, int32_t high) {
  if (value < low) value = low;
  if (value > high) value = high;
  return value;
}

// Stores the value when it is one of the accepted words; otherwise the field keeps what it had.
void ReadChoice(const IniSource& ini, const wchar_t* section, const wchar_t* key,
                std::initializer_list<const wchar_t*> accepted, std::wstring& field) {
  // The word arrives in lower case, so the accepted words must be written in lower case too or
  // they can never match.
  const std::wstring word = ReadWord(ini, section, key);
  for (const wchar_t* candidate : accepted) {
    if (word == candidate) {
      field = word;
      return;
    }
  }
}

// A missing key reads as an empty word and so gives false for any real word.
bool IsWord(const IniSource& ini, const wchar_t* section, const wchar_t* key, const wchar_t* word) {
  return ReadWord(ini, section, key) == word;
}

}  // namespace

std::wstring ReadRaw(const IniSource& ini, const wchar_t* section, const wchar_t* key) {
  std::wstring value = ini.Get(section, key);
  // This is the same 511 characters that the Windows reader's buffer holds, so other sources are
  // cut alike. It runs before the trim, so blanks still in the value count toward the limit.
  if (value.size() > 511) value.resize(511);
  size_t begin = 0;
  size_t end = value.size();
  while (begin < end && std::iswspace(value[begin])) ++begin;
  while (end > begin && std::iswspace(value[end - 1])) --end;
  // For a value of blanks only, begin has met end and the result is empty, the same as for a
  // missing key.
  return value.substr(begin, end - begin);
}

std::wstring ReadWord(const IniSource& ini, const wchar_t* section, const wchar_t* key) {
  std::wstring value = ReadRaw(ini, section, key);
  for (wchar_t& c : value) c = static_cast<wchar_t>(std::towlower(c));
  return value;
}

// Anything outside the two word lists, such as an empty value or "2", gives the fallback rather
// than false.
bool ReadBool(const IniSource& ini, const wchar_t* section, const wchar_t* key, bool fallback) {
  const std::wstring word = ReadWord(ini, section, key);
  if (word == L"true" || word == L"1" || word == L"yes" || word == L"on") return true;
  if (word == L"false" || word == L"0" || word == L"no" || word == L"off") return false;
  return fallback;
}

int32_t ReadInt(const IniSource& ini, const wchar_t* section, const wchar_t* key, int32_t fallback) {
  const std::wstring word = ReadWord(ini, section, key);
  if (word.empty()) return fallback;
  wchar_t* end = nullptr;
  // Parsed as the Windows runtime's 32-bit long: out-of-range numbers come back as its limits.
  const long long parsed = std::wcstoll(word.c_str(), &end, 10);
  // The whole word has to be a number: "60hz" and "12.5" give the fallback, not 60 or 12.
  if (end == word.c_str() || *end != L'\0') return fallback;
  // wcstoll stops at its own 64-bit limits, so even longer numbers land here correctly: 5000000000
  // becomes 2147483647, which the caller's Clamp then narrows further.
  if (parsed < INT32_MIN) return INT32_MIN;
  if (parsed > INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(parsed);
}

// The limits apply to parsed values only; a fallback is returned as given, so it must already be
// in range.
double ReadFloat(const IniSource& ini, const wchar_t* section, const wchar_t* key, double fallback, double minimum,
                 double maximum) {
  const std::wstring word = ReadWord(ini, section, key);
  if (word.empty()) return fallback;
  wchar_t* end = nullptr;
  double value = std::wcstod(word.c_str(), &end);
  // NaN would pass every clamp below and reach the consumers as an undefined value.
  if (end == word.c_str() || *end != L'\0' || std::isnan(value)) return fallback;
  // Infinity does parse, and these two lines turn it into a limit: "inf" for a range of 0 to 600
  // gives 600.
  if (value < minimum) value = minimum;
  if (value > maximum) value = maximum;
  return value;
}

Settings ReadSettings(const IniSource& ini) {
  Settings s;
  s.enabled = ReadBool(ini, L"General", L"Enabled", s.enabled);

  const wchar_t* probe = L"Probe";
  s.zones = ReadBool(ini, probe, L"Zones", s.zones);
  s.newton = ReadBool(ini, probe, L"Newton", s.newton);
  s.jobs = ReadBool(ini, probe, L"Jobs", s.jobs);
  s.scripts = ReadBool(ini, probe, L"Scripts", s.scripts);
  s.sampler = ReadBool(ini, probe, L"Sampler", s.sampler);
  // Clamp is around the whole read, so it holds the default to the range as well. SampleHz=50
  // becomes 100 and 9000 becomes 8000.
  s.sampleHz = Clamp(ReadInt(ini, probe, L"SampleHz", s.sampleHz), 100, 8000);
  // Any other word, or no key at all, selects logic; the struct's default plays no part, unlike
  // with ReadChoice.
  s.sampleScope = IsWord(ini, probe, L"SampleScope", L"all") ? L"all" : L"logic";
  s.sampleThreadRender = IsWord(ini, probe, L"SampleThread", L"render");
  s.report = ReadBool(ini, probe, L"Report", s.report);
  s.reportIntervalSeconds = Clamp(ReadInt(ini, probe, L"ReportIntervalSeconds", s.reportIntervalSeconds), 1, 60);
  s.zoneDepth = Clamp(ReadInt(ini, probe, L"ZoneDepth", s.zoneDepth), 0, 64);
  s.frameTrace = ReadBool(ini, probe, L"FrameTrace", s.frameTrace);
  s.queryWaits = ReadBool(ini, probe, L"QueryWaits", s.queryWaits);
  s.gpuMonitor = ReadBool(ini, probe, L"GpuMonitor", s.gpuMonitor);
  s.gpuZones = ReadBool(ini, probe, L"GpuZones", s.gpuZones);
  s.coreClock = ReadBool(ini, probe, L"CoreClock", s.coreClock);
  s.charBody = ReadBool(ini, probe, L"CharBody", s.charBody);
  s.animation = ReadBool(ini, probe, L"Animation", s.animation);

  s.groundGraceRate = ReadFloat(ini, L"Fixes", L"GroundGraceRate", s.groundGraceRate, 0, 1000);

  const wchar_t* census = L"Census";
  s.censusEnabled = ReadBool(ini, census, L"Enabled", s.censusEnabled);
  s.censusVirtualCalls = ReadBool(ini, census, L"VirtualCalls", s.censusVirtualCalls);
  s.censusGl = ReadBool(ini, census, L"Gl", s.censusGl);
  // Read raw so that the names keep their letter case. An empty value looks the same as a missing
  // key and keeps the default, so a lone dash is the way to ask for an empty list.
  const std::wstring exclude = ReadRaw(ini, census, L"Exclude");
  if (exclude == L"-") {
    s.censusExclude.clear();
  } else if (!exclude.empty()) {
    s.censusExclude = exclude;
  }

  s.fieldWatchEnabled = ReadBool(ini, L"FieldWatch", L"Enabled", s.fieldWatchEnabled);

  const wchar_t* render = L"RenderThread";
  s.renderThreadEnabled = ReadBool(ini, render, L"Enabled", s.renderThreadEnabled);
  // SpinMicroseconds is only the default of the two per-thread spins.
  const double spin = ReadFloat(ini, render, L"SpinMicroseconds", 50, 0, 100000);
  // With SpinMicroseconds=200 and MainSpinMicroseconds=20, the main thread gets 20 and the render
  // thread 200.
  s.mainSpinMicroseconds = ReadFloat(ini, render, L"MainSpinMicroseconds", spin, 0, 100000);
  s.renderSpinMicroseconds = ReadFloat(ini, render, L"RenderSpinMicroseconds", spin, 0, 100000);
  ReadChoice(ini, render, L"Affinity", {L"same", L"sibling", L"cores"}, s.affinity);
  s.mainCpu = Clamp(ReadInt(ini, render, L"MainCpu", s.mainCpu), -1, 63);
  // Base 0 lets the prefix choose the radix: 0x0c and 12 both set bits 2 and 3, while a leading 0
  // means octal. A missing key or text that is no number gives 0, which FormatSettings leaves out.
  s.renderMask = std::wcstoull(ReadWord(ini, render, L"RenderMask").c_str(), nullptr, 0);
  s.asyncPresent = ReadBool(ini, render, L"AsyncPresent", s.asyncPresent);
  s.overlapPasses = ReadBool(ini, render, L"OverlapPasses", s.overlapPasses);
  s.overlapCulling = ReadBool(ini, render, L"OverlapCulling", s.overlapCulling);
  // Overlapped culling forces overlapped passes on even when the file says OverlapPasses=0, so
  // this must come after both reads.
  if (s.overlapCulling) s.overlapPasses = true;
  s.gpuTiming = ReadBool(ini, render, L"GpuTiming", s.gpuTiming);
  s.skipPresent = ReadBool(ini, render, L"SkipPresent", s.skipPresent);
  s.releaseAtPost = ReadBool(ini, render, L"ReleaseAtPost", s.releaseAtPost);
  s.patchAnimationCheck = ReadBool(ini, render, L"PatchAnimationCheck", s.patchAnimationCheck);
  s.mainThreadPalettes = ReadBool(ini, render, L"MainThreadPalettes", s.mainThreadPalettes);

  s.presentMode = IsWord(ini, L"Present", L"Mode", L"dxgi") ? L"dxgi" : L"native";
  s.presentInterop = IsWord(ini, L"Present", L"Interop", L"nvdx") ? L"nvdx" : L"memory";

  // The word off is not in the list, so writing it leaves the default mode in place, just as a
  // misspelt word does.
  ReadChoice(ini, L"LockStep", L"Mode", {L"paced", L"unpaced", L"variable"}, s.lockStepMode);
  // Needs the mode from the line above; when that is off, MaxStepMs is not read and keeps its
  // default.
  if (s.lockStepMode != L"off") s.maxStepMs = ReadFloat(ini, L"LockStep", L"MaxStepMs", s.maxStepMs, 1, 100);

  const wchar_t* capture = L"Capture";
  // Assigned without a fallback: a missing key leaves the list empty whatever the struct started
  // with. The other plain ReadRaw fields below behave the same way.
  s.captureTicks = ReadRaw(ini, capture, L"Ticks");
  s.captureHashEvery = Clamp(ReadInt(ini, capture, L"HashEvery", s.captureHashEvery), 0, 1000000);
  s.captureDeterministic = ReadBool(ini, capture, L"Deterministic", s.captureDeterministic);

  s.renderJobs = ReadBool(ini, render, L"Jobs", s.renderJobs);
  s.renderJobWorkers = Clamp(ReadInt(ini, render, L"JobWorkers", s.renderJobWorkers), 0, 64);

  const wchar_t* watch = L"FieldWatch";
  s.fieldWatchClasses = ReadRaw(ini, watch, L"Classes");
  s.fieldWatchPaths = ReadRaw(ini, watch, L"Paths");
  s.fieldWatchObjectsPerClass = Clamp(ReadInt(ini, watch, L"ObjectsPerClass", s.fieldWatchObjectsPerClass), 1024, 1048576);
  s.fieldWatchLag = ReadBool(ini, watch, L"Lag", s.fieldWatchLag);
  s.fieldWatchLagStageSetup = IsWord(ini, watch, L"LagStage", L"setup");

  const wchar_t* session = L"Session";
  // As with the lock step mode, only the listed words can change the field; anything else keeps
  // the default.
  ReadChoice(ini, session, L"Mode", {L"record", L"playback"}, s.sessionMode);
  s.sessionRecording = ReadRaw(ini, session, L"Recording");
  s.sessionStartDelaySeconds = ReadFloat(ini, session, L"StartDelaySeconds", s.sessionStartDelaySeconds, 0, 600);
  s.sessionExitDelaySeconds = ReadFloat(ini, session, L"ExitDelaySeconds", s.sessionExitDelaySeconds, 0, 600);
  s.sessionStartTimeoutSeconds =
      ReadFloat(ini, session, L"StartTimeoutSeconds", s.sessionStartTimeoutSeconds, 10, 3600);
  ReadChoice(ini, session, L"ForceRate", {L"always", L"never"}, s.sessionForceRate);
  s.sessionRedirectSaves = ReadBool(ini, session, L"RedirectSaves", s.sessionRedirectSaves);
  s.sessionAutoLoad = ReadRaw(ini, session, L"AutoLoad");
  s.sessionAutoRecordAfterSeconds =
      ReadFloat(ini, session, L"AutoRecordAfterSeconds", s.sessionAutoRecordAfterSeconds, 0, 600);
  s.sessionAutoRecordSeconds = ReadFloat(ini, session, L"AutoRecordSeconds", s.sessionAutoRecordSeconds, 0, 36000);
  s.sessionAutoRecordInput = ReadRaw(ini, session, L"AutoRecordInput");
  s.sessionRecordFromSave = ReadBool(ini, session, L"RecordFromSave", s.sessionRecordFromSave);
  // A missing or unknown word leaves the field untouched, and FormatSettings prints an empty one
  // as engine.
  ReadChoice(ini, session, L"LimitFPS", {L"on", L"off"}, s.sessionLimitFps);
  s.sessionVariableUpdate = IsWord(ini, session, L"VariableUpdate", L"frame") ? L"frame" : L"tick";
  ReadChoice(ini, session, L"FollowGameTime", {L"on", L"off"}, s.sessionFollowGameTime);

  const wchar_t* experiment = L"Experiment";
  s.newtonThreads = Clamp(ReadInt(ini, experiment, L"NewtonThreads", s.newtonThreads), 0, 64);
  s.newtonSolverModel = Clamp(ReadInt(ini, experiment, L"NewtonSolverModel", s.newtonSolverModel), -1, 64);
  s.newtonFrictionModel = Clamp(ReadInt(ini, experiment, L"NewtonFrictionModel", s.newtonFrictionModel), -1, 1);
  s.newtonPlatform = Clamp(ReadInt(ini, experiment, L"NewtonPlatform", s.newtonPlatform), -1, 2);
  // Lowered, unlike the other free-text fields, so whatever reads the steps has to compare against
  // lower-case names.
  s.experimentSteps = ReadWord(ini, experiment, L"Steps");
  s.experimentStepWindows = Clamp(ReadInt(ini, experiment, L"StepWindows", s.experimentStepWindows), 1, 100);
  return s;
}

}  // namespace tamrisk

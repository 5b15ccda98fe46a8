/*
 * Turns a Settings value into one wide line of space-separated Key=value items. FormatSettings
 * walks the fields in a fixed order and appends through a chained Line, whose appending methods
 * return the same object, so the order of calls is the order of the text. Modes decide how much is
 * printed: many switches show up only when they are on, and the details of the render thread, the
 * field watch and the session follow only when that part is active. The finished string is moved
 * out of the Line at the end.
 */
#include <cstdio>

#include "core/settings.h"

namespace tamrisk {
namespace {

// Builds the summary line item by item; numbers go through the narrow printf family
// so that both runtimes print them the same way.
class Line {
 public:
  Line& Text(const wchar_t* text) {
    out_ += text;
    return *this;
  }
  Line& Text(const std::wstring& text) {
    out_ += text;
    return *this;
  }
  Line& Bool(bool value) {
    out_ += value ? L'1' : L'0';
    return *this;
  }
  Line& Int(long long value) { return Printf("%lld", value); }
  Line& Unsigned(unsigned long long value) { return Printf("%llu", value); }
  // Six decimals come from %f, so 2.5 prints as 2.500000.
  Line& Float(double value) { return Printf("%f", value); }
  // Cuts toward zero: 50.9 prints as 50 and 0.5 as 0. The value must fit a long long, because the
  // cast is undefined beyond that.
  Line& Truncated(double value) { return Int(static_cast<long long>(value)); }
  // The quotes keep an empty value or one with spaces readable as a single item; the text itself
  // goes in without escaping.
  Line& Quoted(const std::wstring& text) {
    out_ += L'"';
    out_ += text;
    out_ += L'"';
    return *this;
  }
  // Moves the text out, so this must be the last call on a Line.
  std::wstring Take() { return std::move(out_); }

 private:
  // T must be the exact type the conversion in format expects, since it travels through a variadic
  // call.
  template <typename T>
  Line& Printf(const char* format, T value) {
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, format, value);
    // n is the length the full text needs, not what was stored, so the loop also stops at the 63
    // characters that fit before the terminator. A negative n, from a failed format, appends
    // nothing.
    for (int i = 0; i < n && i < static_cast<int>(sizeof buffer) - 1; ++i) out_ += static_cast<wchar_t>(buffer[i]);
    return *this;
  }
  std::wstring out_;
};

}  // namespace

std::wstring FormatSettings(const Settings& s) {
  Line line;
  line.Text(L"Enabled=").Bool(s.enabled).Text(L" Zones=").Bool(s.zones).Text(L" Newton=").Bool(s.newton);
  line.Text(L" Jobs=").Bool(s.jobs).Text(L" Scripts=").Bool(s.scripts).Text(L" Sampler=").Bool(s.sampler);
  line.Text(L" SampleHz=").Int(s.sampleHz).Text(L" SampleScope=").Text(s.sampleScope);
  if (s.sampleThreadRender) line.Text(L" SampleThread=render");
  // With reports on, the interval alone stands for them; Report= is printed only as Report=0.
  if (s.report) {
    line.Text(L" ReportIntervalSeconds=").Int(s.reportIntervalSeconds);
  } else {
    line.Text(L" Report=0");
  }
  line.Text(L" ZoneDepth=").Int(s.zoneDepth).Text(L" FrameTrace=").Bool(s.frameTrace);
  if (s.queryWaits) line.Text(L" QueryWaits=1");
  if (s.gpuMonitor) line.Text(L" GpuMonitor=1");
  if (s.gpuZones) line.Text(L" GpuZones=1");
  if (s.coreClock) line.Text(L" CoreClock=1");
  if (s.charBody) line.Text(L" CharBody=1");
  if (s.animation) line.Text(L" Animation=1");
  // The test uses the full value and the print the truncated one, so a rate of 0.5 shows as
  // GroundGraceRate=0.
  if (s.groundGraceRate > 0) line.Text(L" GroundGraceRate=").Truncated(s.groundGraceRate);

  line.Text(L" Present=").Text(s.presentMode);
  // The interop word matters only for dxgi and gives, for example, Present=dxgi/memory.
  if (s.presentMode == L"dxgi") line.Text(L"/").Text(s.presentInterop);
  // Either request prints both items, so a tick list with hashing at 0 still shows HashEvery=0.
  if (s.captureHashEvery > 0 || !s.captureTicks.empty()) {
    line.Text(L" Capture=").Quoted(s.captureTicks).Text(L" HashEvery=").Int(s.captureHashEvery);
  }
  line.Text(L" LockStep=").Text(s.lockStepMode);
  if (s.lockStepMode == L"variable") line.Text(L" MaxStepMs=").Float(s.maxStepMs);

  line.Text(L" RenderThread=").Bool(s.renderThreadEnabled);
  if (s.renderThreadEnabled) {
    // Spins of 50 and 20 give Spin=50/20us; the unit is the start of the next piece of text.
    line.Text(L" Spin=").Truncated(s.mainSpinMicroseconds).Text(L"/").Truncated(s.renderSpinMicroseconds);
    line.Text(L"us Affinity=").Text(s.affinity);
    // CPU 0 is a real choice and is printed; -1, the lowest value ReadSettings lets through, is
    // not.
    if (s.mainCpu >= 0) line.Text(L" MainCpu=").Int(s.mainCpu);
    if (s.renderMask != 0) line.Text(L" RenderMask=").Unsigned(s.renderMask);
    line.Text(L" AsyncPresent=").Bool(s.asyncPresent).Text(L" OverlapPasses=").Bool(s.overlapPasses);
    line.Text(L" OverlapCulling=").Bool(s.overlapCulling).Text(L" Jobs=").Bool(s.renderJobs);
    // Four workers make the item Jobs=1/4; a count of 0 leaves the slash out.
    if (s.renderJobWorkers >= 1) line.Text(L"/").Int(s.renderJobWorkers);
    if (s.gpuTiming) line.Text(L" GpuTiming=1");
    if (s.releaseAtPost) line.Text(L" ReleaseAtPost=1");
    // This switch and the next are printed only when off, so a missing item here means on.
    if (!s.patchAnimationCheck) line.Text(L" PatchAnimationCheck=0");
    if (!s.mainThreadPalettes) line.Text(L" MainThreadPalettes=0");
    if (s.skipPresent) line.Text(L" SkipPresent=1");
  }

  line.Text(L" Census=").Bool(s.censusEnabled).Text(L" CensusVirtualCalls=").Bool(s.censusVirtualCalls);
  line.Text(L" CensusGl=").Bool(s.censusGl).Text(L" CensusExclude=").Quoted(s.censusExclude);
  if (s.fieldWatchEnabled) {
    line.Text(L" FieldWatch=").Quoted(s.fieldWatchClasses).Text(L" Paths=").Quoted(s.fieldWatchPaths);
    if (s.fieldWatchLag) line.Text(L" Lag=1");
  }

  line.Text(L" Session=").Text(s.sessionMode);
  if (s.sessionMode != L"off") {
    line.Text(L" Recording=").Quoted(s.sessionRecording);
    line.Text(L" StartDelay=").Float(s.sessionStartDelaySeconds);
    line.Text(L" ExitDelay=").Float(s.sessionExitDelaySeconds);
    line.Text(L" ForceRate=").Text(s.sessionForceRate);
    line.Text(L" RedirectSaves=").Bool(s.sessionRedirectSaves);
    // An empty value is shown as the word engine, so the item still has something after its equals
    // sign.
    line.Text(L" LimitFPS=").Text(s.sessionLimitFps.empty() ? std::wstring(L"engine") : s.sessionLimitFps);
    line.Text(L" VariableUpdate=").Text(s.sessionVariableUpdate);
    line.Text(L" FollowGameTime=").Text(s.sessionFollowGameTime);
    line.Text(L" RecordFromSave=").Bool(s.sessionRecordFromSave);
    if (!s.sessionAutoLoad.empty()) {
      line.Text(L" AutoLoad=").Quoted(s.sessionAutoLoad);
      line.Text(L" AutoRecordAfter=").Float(s.sessionAutoRecordAfterSeconds);
      line.Text(L" AutoRecordSeconds=").Float(s.sessionAutoRecordSeconds);
      line.Text(L" AutoRecordInput=").Quoted(s.sessionAutoRecordInput);
    }
  }

  line.Text(L" NewtonThreads=").Int(s.newtonThreads).Text(L" NewtonSolverModel=").Int(s.newtonSolverModel);
  line.Text(L" NewtonFrictionModel=").Int(s.newtonFrictionModel).Text(L" NewtonPlatform=").Int(s.newtonPlatform);
  line.Text(L" Steps=").Quoted(s.experimentSteps).Text(L" StepWindows=").Int(s.experimentStepWindows);
  return line.Take();
}

}  // namespace tamrisk

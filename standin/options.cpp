#include "standin/options.h"

#include <cstddef>
#include <cwchar>
#include <cwctype>
#include <functional>
#include <map>

#include "standin/scheduled_keys.h"

namespace standin {
namespace {

// Base 0 lets the prefix decide: 0x10 is 16, 010 is 8 and 10 is ten. The whole text must be used
// up, so 12ms fails at the m. Empty text needs its own test, because wcstol then stops at the
// terminator, which looks like success. A number beyond the range of long comes back clamped to
// the nearest limit, and out is written even when the result is false.
bool ToLong(const std::wstring& text, long& out) {
  wchar_t* end = nullptr;
  out = std::wcstol(text.c_str(), &end, 0);
  return !text.empty() && *end == 0;
}

// Follows the same rule as ToLong, that nothing may be left over: 0.5 and 1e3 pass, 0.5s fails.
// Here too out is written before the text is judged.
bool ToDouble(const std::wstring& text, double& out) {
  wchar_t* end = nullptr;
  out = std::wcstod(text.c_str(), &end);
  return !text.empty() && *end == 0;
}

// Unlike ToLong, this leaves out alone when the text is no number. A setter's range check comes
// after the store, though, so a number out of range does reach the field. On Windows long and int
// are both 32 bits wide, so the cast loses nothing.
bool ToInt(const std::wstring& text, int& out) {
  long value = 0;
  if (!ToLong(text, value)) return false;
  out = static_cast<int>(value);
  return true;
}

// The comma operator stores the value and then returns true for success. The result thus tells
// whether the text was understood, not what it said: off returns true with out set to false. The
// comparison is case-sensitive, so On fails and leaves out as it was.
bool ToBool(const std::wstring& text, bool& out) {
  if (text == L"1" || text == L"on" || text == L"true") return out = true, true;
  if (text == L"0" || text == L"off" || text == L"false") return out = false, true;
  return false;
}

// "RVA=VALUE", both numbers in C notation (0x... for hexadecimal).
bool ToPatch(const std::wstring& text, BytePatch& out) {
  // The split is at the first equals sign; a second one ends up in the value, where ToLong refuses
  // it.
  const size_t eq = text.find(L'=');
  long rva = 0, value = 0;
  if (eq == std::wstring::npos || !ToLong(text.substr(0, eq), rva) || !ToLong(text.substr(eq + 1), value)) return false;
  // Tested while both are still long, before the casts narrow them: 0x1234=0x90 gives 4660 and
  // 144, but 256 would become 0 in a byte. An RVA of 0 is refused too.
  if (rva <= 0 || value < 0 || value > 255) return false;
  out = {static_cast<std::uint32_t>(rva), static_cast<std::uint8_t>(value)};
  return true;
}

// "SITE:e9" or "SITE:ff25".
bool ToForeignHook(const std::wstring& text, ForeignHook& out) {
  const size_t colon = text.find(L':');
  if (colon == std::wstring::npos) return false;
  const std::wstring site = text.substr(0, colon), jump = text.substr(colon + 1);
  // Only these spellings pass, compared with case. They are plain ASCII, so the copy into a narrow
  // string further down keeps each character.
  if (site != L"BeginZone" && site != L"EndZone" && site != L"WantUpdate" && site != L"RenderAll" &&
      site != L"UpdaterDispatch" && site != L"CharBodyStep")
    return false;
  if (jump == L"e9") out.jump = ForeignJump::kE9;
  else if (jump == L"ff25") out.jump = ForeignJump::kFF25;
  else return false;
  out.site.assign(site.begin(), site.end());
  return true;
}

// "MODULE:NAME", e.g. "SDL2.dll:SDL_GL_MakeCurrent".
bool ToHiddenExport(const std::wstring& text, HiddenExport& out) {
  const size_t colon = text.find(L':');
  // Both halves need text: a colon at 0 leaves no module, and one at the very end leaves no name.
  if (colon == std::wstring::npos || colon == 0 || colon + 1 == text.size()) return false;
  const std::wstring name = text.substr(colon + 1);
  // Allows visible ASCII only, without spaces, so that narrowing the name is exact. The module
  // stays a wide string and gets no such check.
  for (const wchar_t c : name)
    if (c <= L' ' || c > 0x7E) return false;
  out.module = text.substr(0, colon);
  out.name.assign(name.begin(), name.end());
  return true;
}

// "valid" or "past".
bool ToRtssKind(const std::wstring& text, RtssKind& out) {
  if (text == L"valid") return out = RtssKind::kValid, true;
  if (text == L"past") return out = RtssKind::kPast, true;
  return false;
}

// "RVA:COUNT".
bool ToDump(const std::wstring& text, ByteDump& out) {
  const size_t colon = text.find(L':');
  long rva = 0, count = 0;
  if (colon == std::wstring::npos || !ToLong(text.substr(0, colon), rva) || !ToLong(text.substr(colon + 1), count)) return false;
  // Checked before the casts to unsigned, where a negative number would wrap to a huge one.
  // 0x1000:16 gives 4096 and 16; a count of 257 is refused.
  if (rva <= 0 || count <= 0 || count > 256) return false;
  out = {static_cast<std::uint32_t>(rva), static_cast<std::uint32_t>(count)};
  return true;
}

// "ns::Class" (namespaces optional): letters, digits, "_" and "::" only.
bool ToClassName(const std::wstring& text, std::string& out) {
  // The test for empty text must come first, since front and back need at least one character.
  if (text.empty() || text.front() == L':' || text.back() == L':') return false;
  // iswalnum depends on the locale and may accept letters beyond ASCII. The 0x7F limit shuts those
  // out, so each wide character fits into one char below.
  for (const wchar_t c : text)
    if (!(std::iswalnum(c) || c == L'_' || c == L':') || c > 0x7F) return false;
  out.assign(text.begin(), text.end());
  return true;
}

// "A:B" with 0 <= A < B.
bool ToTimeSpan(const std::wstring& text, std::optional<TimeSpan>& out) {
  const size_t colon = text.find(L':');
  // Filled in a local first, so out changes only when the whole text is right. 2:5 gives from 2
  // and to 5, while 5:5 fails because the end must lie after the start.
  TimeSpan span;
  if (colon == std::wstring::npos || !ToDouble(text.substr(0, colon), span.from) ||
      !ToDouble(text.substr(colon + 1), span.to) || span.from < 0 || span.to <= span.from)
    return false;
  out = span;
  return true;
}

// "S:NAME": a time and a bare file name (no folder).
bool ToGameSave(const std::wstring& text, GameSave& out) {
  const size_t colon = text.find(L':');
  // The order matters: the conversion has to succeed before the sign of seconds means anything.
  if (colon == std::wstring::npos || !ToDouble(text.substr(0, colon), out.seconds) || out.seconds < 0) return false;
  out.name = text.substr(colon + 1);
  // The colon is among the refused characters, so a second one in the text fails: 12.5:a.sav gives
  // 12.5 seconds and the name a.sav, while 12.5:b:a.sav is turned down. A time with nothing after
  // its colon fails as well.
  return !out.name.empty() && out.name.find_first_of(L"\\/:") == std::wstring::npos;
}

// "NAME@START" or "NAME@START-END"; a press without an end lasts 0.2 s.
bool ToKeyPress(const std::wstring& text, KeyPress& out) {
  constexpr double kDefaultHold = 0.2;
  const size_t at = text.find(L'@');
  if (at == std::wstring::npos) return false;
  out.key.assign(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at));
  // A key name the table doesn't know is reported as a bad value at start-up, before any time is
  // read.
  if (!FindScheduledKey(out.key)) return false;
  const std::wstring times = text.substr(at + 1);
  // Searching from index 1 leaves a leading minus to the number. In KEY@-1 no dash is found, down
  // becomes -1 and the last test refuses it. KEY@2-3.5 splits into 2 and 3.5.
  const size_t dash = times.find(L'-', 1);
  if (dash == std::wstring::npos) {
    if (!ToDouble(times, out.down)) return false;
    // KEY@2 is held from 2 to 2.2, so this form always meets the rule that up lies after down.
    out.up = out.down + kDefaultHold;
  } else if (!ToDouble(times.substr(0, dash), out.down) || !ToDouble(times.substr(dash + 1), out.up)) {
    return false;
  }
  // Shared by both forms. A press needs a length above zero, so KEY@3-3 fails.
  return out.down >= 0 && out.up > out.down;
}

// "WxH", each 1 to 16384.
bool ToWindowSize(const std::wstring& text, Options& options) {
  // The first x splits, so the width can't be written in hexadecimal: 0x500x720 is cut into 0 and
  // 500x720, and the second part is no number. 1280x720 gives 1280 and 720.
  const size_t x = text.find(L'x');
  if (x == std::wstring::npos || !ToInt(text.substr(0, x), options.windowWidth) ||
      !ToInt(text.substr(x + 1), options.windowHeight))
    return false;
  // Both fields are already stored at this point, so 0x720 fails with a width of 0 left in
  // options.
  return options.windowWidth >= 1 && options.windowWidth <= 16384 && options.windowHeight >= 1 &&
         options.windowHeight <= 16384;
}

// "never", "normal" or "stop-after:N" (N >= 1).
bool ToRecorderMode(const std::wstring& text, Options& options) {
  if (text == L"normal") return options.recorder = RecorderMode::kNormal, true;
  if (text == L"never") return options.recorder = RecorderMode::kNever, true;
  const std::wstring prefix = L"stop-after:";
  // rfind with position 0 can match only at the very start, which makes it a prefix test. For
  // stop-after:3 the rest is 3.
  if (text.rfind(prefix, 0) != 0 || !ToInt(text.substr(prefix.size()), options.recorderStopAfter)) return false;
  // The mode is stored before N is judged: stop-after:0 returns false with the mode already
  // changed.
  options.recorder = RecorderMode::kStopAfter;
  return options.recorderStopAfter >= 1;
}

// Takes exactly these four words; other text fails and leaves out unchanged.
bool ToGlewInit(const std::wstring& text, GlewInit& out) {
  if (text == L"before") return out = GlewInit::kBefore, true;
  if (text == L"after") return out = GlewInit::kAfter, true;
  if (text == L"twice") return out = GlewInit::kTwice, true;
  if (text == L"never") return out = GlewInit::kNever, true;
  return false;
}

// "S" or "S:D": from S for D seconds (default 0.5).
bool ToAirborne(const std::wstring& text, TimeSpan& out) {
  const size_t colon = text.find(L':');
  double duration = 0.5;
  // Without a colon, substr gets npos as its length and returns the whole text, so this line reads
  // S in both forms.
  if (!ToDouble(text.substr(0, colon), out.from) || out.from < 0) return false;
  // Looks for a duration only when there is a colon, so a colon with nothing after it fails and
  // doesn't fall back to the default. Refusing 0 and below keeps the end after the start.
  if (colon != std::wstring::npos && (!ToDouble(text.substr(colon + 1), duration) || duration <= 0)) return false;
  // Stored as an end time, not a length: 3 gives 3 to 3.5, and 3:2 gives 3 to 5.
  out.to = out.from + duration;
  return true;
}

// "OUTER:INNER": microseconds of work, each 0 to 100000.
bool ToScriptWork(const std::wstring& text, Options& options) {
  const size_t colon = text.find(L':');
  // Reads the outer number first and stores it before the inner one is tried. 50:20 gives 50 and
  // 20; in 50:20:1 the second part is 20:1, which ToInt refuses.
  if (colon == std::wstring::npos || !ToInt(text.substr(0, colon), options.scriptOuterMicros) ||
      !ToInt(text.substr(colon + 1), options.scriptInnerMicros))
    return false;
  // Zero is allowed for either number, and both limits belong to the range.
  return options.scriptOuterMicros >= 0 && options.scriptOuterMicros <= 100000 && options.scriptInnerMicros >= 0 &&
         options.scriptInnerMicros <= 100000;
}

// "CALLER:N" or "CALLER:N:worker", N from 0 to 64.
bool ToJobKick(const std::wstring& text, JobKickOption& out) {
  const size_t colon = text.find(L':');
  if (colon == std::wstring::npos) return false;
  std::wstring rest = text.substr(colon + 1);
  const size_t second = rest.find(L':');
  // Cuts the optional suffix off so that only the number is left for ToInt. In Animation:8:worker,
  // rest is first 8:worker and then 8. A suffix other than worker fails, and without one onWorker
  // keeps the value it came with.
  if (second != std::wstring::npos) {
    if (rest.substr(second + 1) != L"worker") return false;
    out.onWorker = true;
    rest = rest.substr(0, second);
  }
  out.caller.assign(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(colon));
  static const char* const kCallers[] = {"PhysicsCharacters", "Animation", "ParticlesJobs", "MapCollision",
                                         "PlayerCollision",   "Other",     "Edge"};
  bool known = false;
  // Compares contents, as out.caller is a std::string, and keeps known true once a name has
  // matched.
  for (const char* caller : kCallers) known = known || out.caller == caller;
  // The number is read only for a known caller. A count of 0 is valid, and so is 64.
  return known && ToInt(rest, out.jobs) && out.jobs >= 0 && out.jobs <= 64;
}

// "A:B", each 0 or 1.
bool ToJobFlags(const std::wstring& text, Options& options) {
  // The fixed length leaves one character on each side of the colon. ToBool would also take words
  // such as on, but of its spellings only 0 and 1 are that short.
  if (text.size() != 3 || text[1] != L':') return false;
  return ToBool(text.substr(0, 1), options.jobFirstFlag) && ToBool(text.substr(2), options.jobSecondFlag);
}

// Lists that could never complete: a ring too small for a kick's jobs, or no
// one to run them (neither woken workers nor the waiting caller).
bool CheckJobOptions(const Options& options, std::wstring& error) {
  // The count must stay below the capacity: with a capacity of 8, a kick of 7 jobs passes and one
  // of 8 doesn't. A capacity of 0 skips this test.
  for (const JobKickOption& kick : options.jobKicks)
    if (options.jobCapacity > 0 && kick.jobs >= options.jobCapacity)
      return error = L"--job-capacity must exceed every --jobs count", false;
  // With the second flag off, both the first flag and at least one job worker are required. With
  // it on, neither matters here.
  if (!options.jobSecondFlag && (!options.jobFirstFlag || options.jobWorkers == 0))
    return error = L"--job-flags with the second flag 0 needs the first flag and job workers", false;
  return true;
}

}  // namespace

bool ParseOptions(const std::vector<std::wstring>& args, Options& options, std::wstring& error) {
  using Setter = std::function<bool(const std::wstring&)>;
  const std::map<std::wstring, Setter> setters = {
      {L"--seconds", [&](const std::wstring& v) { return ToDouble(v, options.seconds) && options.seconds >= 0; }},
      {L"--frames", [&](const std::wstring& v) { return ToLong(v, options.frames) && options.frames >= 0; }},
      {L"--rate", [&](const std::wstring& v) { return ToInt(v, options.rate) && options.rate >= 1; }},
      {L"--pass-limit", [&](const std::wstring& v) { return ToInt(v, options.passLimit) && options.passLimit >= 1; }},
      {L"--limit-fps", [&](const std::wstring& v) { return ToBool(v, options.limitFps); }},
      {L"--time-scale", [&](const std::wstring& v) { return ToDouble(v, options.timeScale); }},
      {L"--work-us", [&](const std::wstring& v) { return ToInt(v, options.workMicros) && options.workMicros >= 0; }},
      {L"--leaf-work-us", [&](const std::wstring& v) { return ToInt(v, options.leafWorkMicros) && options.leafWorkMicros >= 0; }},
      {L"--no-unwind-work-us",
       [&](const std::wstring& v) { return ToInt(v, options.noUnwindWorkMicros) && options.noUnwindWorkMicros >= 0; }},
      {L"--anon-work-us", [&](const std::wstring& v) { return ToInt(v, options.anonWorkMicros) && options.anonWorkMicros >= 0; }},
      {L"--profiler", [&](const std::wstring& v) { return ToBool(v, options.profiler); }},
      {L"--workers", [&](const std::wstring& v) { return ToInt(v, options.workers) && options.workers >= 0 && options.workers <= 16; }},
      {L"--startup-ms", [&](const std::wstring& v) { return ToInt(v, options.startupMillis) && options.startupMillis >= 0; }},
      {L"--window", [&](const std::wstring& v) { return ToBool(v, options.window); }},
      {L"--update-log", [&](const std::wstring& v) { return ToBool(v, options.updateLog); }},
      {L"--patch-byte", [&](const std::wstring& v) { return ToPatch(v, options.patches.emplace_back()); }},
      {L"--foreign-hook", [&](const std::wstring& v) { return ToForeignHook(v, options.foreignHooks.emplace_back()); }},
      {L"--toggle-protection", [&](const std::wstring& v) { return ToBool(v, options.toggleProtection); }},
      {L"--load", [&](const std::wstring& v) { options.extraPlugins.push_back(v); return !v.empty(); }},
      {L"--dump", [&](const std::wstring& v) { return ToDump(v, options.dumps.emplace_back()); }},
      {L"--zone-bench", [&](const std::wstring& v) { long n = 0; return ToLong(v, n) && n >= 0 && (options.zoneBench = n, true); }},
      {L"--truth-file", [&](const std::wstring& v) { options.truthFile = v; return !v.empty(); }},
      {L"--linger-ms", [&](const std::wstring& v) { return ToInt(v, options.lingerMillis) && options.lingerMillis >= 0; }},
      {L"--drop-class", [&](const std::wstring& v) { return ToClassName(v, options.droppedClasses.emplace_back()); }},
      {L"--odd-names", [&](const std::wstring& v) { return ToBool(v, options.oddNames); }},
      {L"--deep-zones", [&](const std::wstring& v) { return ToInt(v, options.deepZones) && options.deepZones >= 0 && options.deepZones <= 200; }},
      {L"--unbalanced-zones", [&](const std::wstring& v) { return ToBool(v, options.unbalancedZones); }},
      {L"--press-f9", [&](const std::wstring& v) { return ToInt(v, options.pressF9) && options.pressF9 >= 0 && options.pressF9 <= 100; }},
      {L"--render-gl", [&](const std::wstring& v) { return ToInt(v, options.renderGl) && options.renderGl >= 0 && options.renderGl <= 10000; }},
      {L"--gpu-load", [&](const std::wstring& v) { return ToInt(v, options.gpuLoad) && options.gpuLoad >= 0 && options.gpuLoad <= 1000; }},
      {L"--render-zone-pairs", [&](const std::wstring& v) { return ToInt(v, options.renderZonePairs) && options.renderZonePairs >= 0 && options.renderZonePairs <= 10000; }},
      {L"--deep-render-zones", [&](const std::wstring& v) { return ToInt(v, options.deepRenderZones) && options.deepRenderZones >= 0 && options.deepRenderZones <= 200; }},
      {L"--uploads", [&](const std::wstring& v) { return ToInt(v, options.uploads) && options.uploads >= 0 && options.uploads <= kMaxUploadsPerTick; }},
      {L"--main-gl-every", [&](const std::wstring& v) { return ToInt(v, options.mainGlEvery) && options.mainGlEvery >= 0; }},
      {L"--present-sends", [&](const std::wstring& v) { return ToInt(v, options.presentSends) && options.presentSends >= 0 && options.presentSends <= 2; }},
      {L"--tick-us", [&](const std::wstring& v) { return ToInt(v, options.tickMicros) && options.tickMicros >= 0; }},
      {L"--main-priority", [&](const std::wstring& v) { int p = 0; return ToInt(v, p) && p >= -15 && p <= 15 && (options.mainPriority = p, true); }},
      {L"--thread-report", [&](const std::wstring& v) { return ToBool(v, options.threadReport); }},
      {L"--hide-export", [&](const std::wstring& v) { return ToHiddenExport(v, options.hiddenExports.emplace_back()); }},
      {L"--drop-export", [&](const std::wstring& v) { return ToHiddenExport(L"SDL2.dll:" + v, options.hiddenExports.emplace_back()); }},
      {L"--rtss", [&](const std::wstring& v) { return ToRtssKind(v, options.rtss); }},
      {L"--fail-shared-context", [&](const std::wstring& v) { return ToBool(v, options.failSharedContext); }},
      {L"--fail-offthread-current", [&](const std::wstring& v) { return ToBool(v, options.failOffthreadCurrent); }},
      {L"--mutate", [&](const std::wstring& v) { return ToInt(v, options.mutate) && options.mutate >= 0 && options.mutate <= 1000; }},
      {L"--naive-overlap", [&](const std::wstring& v) { return ToBool(v, options.naiveOverlap); }},
      {L"--glow", [&](const std::wstring& v) { return ToInt(v, options.glow) && options.glow >= 0 && options.glow <= 4096; }},
      {L"--outlines-every", [&](const std::wstring& v) { return ToInt(v, options.outlinesEvery) && options.outlinesEvery >= 0; }},
      {L"--worlds", [&](const std::wstring& v) { return ToInt(v, options.worlds) && options.worlds >= 1 && options.worlds <= 2; }},
      {L"--cameras", [&](const std::wstring& v) { return ToInt(v, options.cameras) && options.cameras >= 1 && options.cameras <= 8; }},
      {L"--viewport-list", [&](const std::wstring& v) { return ToBool(v, options.viewportList); }},
      {L"--redirect-manager-update", [&](const std::wstring& v) { return ToBool(v, options.redirectManagerUpdate); }},
      {L"--load-ticks", [&](const std::wstring& v) { return ToInt(v, options.loadTicks) && options.loadTicks >= 1 && options.loadTicks <= 100000; }},
      {L"--refuse-loads", [&](const std::wstring& v) { return ToBool(v, options.refuseLoads); }},
      {L"--recorder", [&](const std::wstring& v) { return ToRecorderMode(v, options); }},
      {L"--game-save", [&](const std::wstring& v) { return ToGameSave(v, options.gameSaves.emplace_back()); }},
      {L"--menu-open", [&](const std::wstring& v) { return ToTimeSpan(v, options.menuOpen); }},
      {L"--flip-limit-fps", [&](const std::wstring& v) { return ToDouble(v, options.flipLimitFps.emplace_back()) && options.flipLimitFps.back() >= 0; }},
      {L"--key", [&](const std::wstring& v) { return ToKeyPress(v, options.keys.emplace_back()); }},
      {L"--other-window", [&](const std::wstring& v) { return ToTimeSpan(v, options.otherWindow); }},
      {L"--unfocus-at", [&](const std::wstring& v) { double s = 0; return ToDouble(v, s) && s >= 0 && (options.unfocusAt = s, true); }},
      {L"--as-other-window", [&](const std::wstring& v) { return ToTimeSpan(v, options.asOtherWindow); }},
      {L"--drift-at-frame", [&](const std::wstring& v) { return ToInt(v, options.driftAtFrame) && options.driftAtFrame >= 0; }},
      {L"--leave-ground", [&](const std::wstring& v) { return ToAirborne(v, options.airborne.emplace_back()); }},
      {L"--grace-max", [&](const std::wstring& v) { return ToInt(v, options.graceMax) && options.graceMax >= 0 && options.graceMax <= 100000; }},
      {L"--grace-drop", [&](const std::wstring& v) { return ToInt(v, options.graceDrop) && options.graceDrop >= 1 && options.graceDrop <= 100; }},
      {L"--grace-flag", [&](const std::wstring& v) { return ToBool(v, options.graceFlag); }},
      {L"--npc-body", [&](const std::wstring& v) { return ToBool(v, options.npcBody); }},
      {L"--body-bench", [&](const std::wstring& v) { long n = 0; return ToLong(v, n) && n >= 0 && (options.bodyBench = n, true); }},
      {L"--pin-rate", [&](const std::wstring& v) { return ToInt(v, options.pinRate) && options.pinRate >= 0 && options.pinRate <= 100000; }},
      {L"--draw-variant", [&](const std::wstring& v) { return ToInt(v, options.drawVariant) && options.drawVariant >= 0; }},
      {L"--window-size", [&](const std::wstring& v) { return ToWindowSize(v, options); }},
      {L"--no-ucrtbase", [&](const std::wstring& v) { return ToBool(v, options.noUcrtbase); }},
      {L"--present-gl-state", [&](const std::wstring& v) { return ToBool(v, options.presentGlState); }},
      {L"--newton", [&](const std::wstring& v) { return ToBool(v, options.newton); }},
      {L"--newton-version", [&](const std::wstring& v) { return ToInt(v, options.newtonVersion) && options.newtonVersion >= 1; }},
      {L"--newton-threads", [&](const std::wstring& v) { return ToInt(v, options.newtonThreads) && options.newtonThreads >= 0 && options.newtonThreads <= 64; }},
      {L"--newton-step", [&](const std::wstring& v) { return ToDouble(v, options.newtonStep) && options.newtonStep > 0 && options.newtonStep <= 1; }},
      {L"--newton-new-world", [&](const std::wstring& v) { long n = 0; return ToLong(v, n) && n >= 1 && (options.newtonNewWorld = n, true); }},
      {L"--newton-bench", [&](const std::wstring& v) { long n = 0; return ToLong(v, n) && n >= 0 && (options.newtonBench = n, true); }},
      {L"--scripts", [&](const std::wstring& v) { return ToInt(v, options.scripts) && options.scripts >= 0 && options.scripts <= 1000; }},
      {L"--script-worker", [&](const std::wstring& v) { return ToInt(v, options.scriptWorker) && options.scriptWorker >= 0 && options.scriptWorker <= 1000; }},
      {L"--script-locks", [&](const std::wstring& v) { return ToInt(v, options.scriptLocks) && options.scriptLocks >= 0 && options.scriptLocks <= 1000; }},
      {L"--script-work-us", [&](const std::wstring& v) { return ToScriptWork(v, options); }},
      {L"--script-bench", [&](const std::wstring& v) { long n = 0; return ToLong(v, n) && n >= 0 && (options.scriptBench = n, true); }},
      {L"--jobs", [&](const std::wstring& v) { return ToJobKick(v, options.jobKicks.emplace_back()); }},
      {L"--job-capacity", [&](const std::wstring& v) { long n = 0; return ToLong(v, n) && n >= 0 && n <= 4096 && (options.jobCapacity = n, true); }},
      {L"--job-flags", [&](const std::wstring& v) { return ToJobFlags(v, options); }},
      {L"--job-workers", [&](const std::wstring& v) { return ToInt(v, options.jobWorkers) && options.jobWorkers >= 0 && options.jobWorkers <= 16; }},
      {L"--job-workers-field", [&](const std::wstring& v) { return ToInt(v, options.jobWorkersField) && options.jobWorkersField >= -1; }},
      {L"--meshes", [&](const std::wstring& v) { return ToInt(v, options.meshes) && options.meshes >= 0 && options.meshes <= 64; }},
      {L"--mesh-cases", [&](const std::wstring& v) { return ToBool(v, options.meshCases); }},
      {L"--mesh-spin", [&](const std::wstring& v) { return ToInt(v, options.meshSpin) && options.meshSpin >= 0; }},
      {L"--mesh-bench", [&](const std::wstring& v) { long n = 0; return ToLong(v, n) && n >= 0 && (options.meshBench = n, true); }},
      {L"--watched", [&](const std::wstring& v) { return ToInt(v, options.watched) && options.watched >= 0 && options.watched <= 1000000; }},
      {L"--free-watched", [&](const std::wstring& v) { long n = 0; return ToLong(v, n) && n >= 1 && (options.freeWatched = n, true); }},
      {L"--engine-queue-jobs", [&](const std::wstring& v) { return ToInt(v, options.engineQueueJobs) && options.engineQueueJobs >= 0 && options.engineQueueJobs <= 15; }},
      {L"--engine-queue-slots", [&](const std::wstring& v) { long n = 0; return ToLong(v, n) && n >= 1 && n <= 1000000 && (options.engineQueueSlots = n, true); }},
      {L"--engine-queue-workers", [&](const std::wstring& v) { return ToInt(v, options.engineQueueWorkers) && options.engineQueueWorkers >= 0 && options.engineQueueWorkers <= 16; }},
      {L"--second-queue", [&](const std::wstring& v) { return ToBool(v, options.secondQueue); }},
      {L"--queries", [&](const std::wstring& v) { return ToInt(v, options.queries) && options.queries >= 0 && options.queries <= 256; }},
      {L"--query-polls", [&](const std::wstring& v) { return ToInt(v, options.queryPolls) && options.queryPolls >= 1 && options.queryPolls <= 1000; }},
      {L"--queue-bench", [&](const std::wstring& v) { long n = 0; return ToLong(v, n) && n >= 0 && (options.queueBench = n, true); }},
      {L"--job-bench", [&](const std::wstring& v) { long n = 0; return ToLong(v, n) && n >= 0 && (options.jobBench = n, true); }},
      {L"--vcalls", [&](const std::wstring& v) { return ToInt(v, options.vcalls) && options.vcalls >= 0 && options.vcalls <= 100000; }},
      {L"--glew-init", [&](const std::wstring& v) { return ToGlewInit(v, options.glewInit); }},
      {L"--vcall-bench", [&](const std::wstring& v) { long n = 0; return ToLong(v, n) && n >= 0 && (options.vcallBench = n, true); }},
  };
  for (size_t i = 0; i < args.size(); i += 2) {
    const auto setter = setters.find(args[i]);
    if (setter == setters.end()) return error = L"unknown option " + args[i], false;
    if (i + 1 >= args.size()) return error = L"missing value for " + args[i], false;
    if (!setter->second(args[i + 1])) return error = L"bad value for " + args[i] + L": " + args[i + 1], false;
  }
  return CheckJobOptions(options, error);
}

}  // namespace standin

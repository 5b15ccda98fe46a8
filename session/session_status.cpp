/*
 * Turns a session status snapshot into one readable line for the report. The line starts with mode
 * and state, and each further part is added only when its field holds something to tell, so a
 * fresh snapshot yields just the first part.
 */
#include "session/session_status.h"

#include <iterator>

#include "session/session_log.h"

namespace tamrisk {

const wchar_t* SessionStateName(int32_t state) {
  static constexpr const wchar_t* kNames[] = {
      L"idle",    L"wait-menu", L"auto-loading", L"record-requested", L"recording",
      L"playback-requested", L"playing", L"finished", L"exiting", L"failed",
  };
  // The names are indexed by state number, so their order must follow SessionState; -1 and 10 both
  // give "?".
  return state >= 0 && state < static_cast<int32_t>(std::size(kNames)) ? kNames[state] : L"?";
}

std::wstring SessionReportLine(const SessionStatus& s) {
  // Bounds each appended part, not the whole line.
  constexpr size_t kLimit = 256;
  std::wstring line = FormatSessionTextOf(kLimit, L"  session %ls: %ls",
                                          s.mode == 2 ? L"playback" : L"record", SessionStateName(s.state));
  if (s.tick >= 0) line += FormatSessionTextOf(kLimit, L", tick %d", s.tick);
  // With 100 frames in total and 40 remaining this reads "frames 60 of 100 played".
  if (s.framesTotal != 0)
    line += FormatSessionTextOf(kLimit, L", frames %u of %u played",
                                static_cast<unsigned>(s.framesTotal - s.framesRemaining),
                                static_cast<unsigned>(s.framesTotal));
  if (s.framesMerged != 0)
    line += FormatSessionTextOf(kLimit, L" (%llu merged into longer ticks: input by game time)",
                                static_cast<unsigned long long>(s.framesMerged));
  // Also keeps the mean below from dividing by zero.
  if (s.comparedTicks != 0) {
    line += FormatSessionTextOf(kLimit, L", camera vs recording max %.3f m mean %.4f m over %llu ticks", s.maxDistance,
                                s.distanceSum / static_cast<double>(s.comparedTicks),
                                static_cast<unsigned long long>(s.comparedTicks));
    if (s.firstDivergence >= 0) line += FormatSessionTextOf(kLimit, L" (diverged at tick %d)", s.firstDivergence);
  }
  if (s.savesRedirected != 0) line += FormatSessionTextOf(kLimit, L", %u game saves redirected", s.savesRedirected);
  return line;
}

}  // namespace tamrisk

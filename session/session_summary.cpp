/*
 * Formats the recording's summary into a fixed buffer supplied by the caller, deriving the
 * duration from ticks and rate.
 */
#include "session/session_summary.h"

#include <cstdio>

namespace tamrisk {

size_t FormatSummary(const SummaryFields& fields, char (&text)[kSummaryCapacity]) {
  const LocalTime& t = fields.created;
  // An unknown rate gives 0 seconds instead of a division by zero; 1830 ticks at rate 60 give
  // 30.50.
  const double seconds = fields.rate < 1 ? 0.0 : static_cast<double>(fields.ticks) / fields.rate;
  const int length = std::snprintf(
      text, kSummaryCapacity,
      "created=%04u-%02u-%02u %02u:%02u:%02u\nrate=%d\npass_limit=%d\nticks=%u\nseconds=%.2f\nmarkers=%u\n"
      "rilmont=%d\nfpsunlock=%d\nstopped=%d\n",
      unsigned{t.year}, unsigned{t.month}, unsigned{t.day}, unsigned{t.hour}, unsigned{t.minute},
      unsigned{t.second}, fields.rate, fields.passLimit, fields.ticks, seconds, fields.markers,
      fields.rilmont ? 1 : 0, fields.fpsunlock ? 1 : 0, fields.stopped ? 1 : 0);
  // After a format error the buffer still ends up a valid, empty string.
  if (length < 0) {
    text[0] = '\0';
    return 0;
  }
  // The longest values take well under half the buffer, so the text is never cut.
  return static_cast<size_t>(length) < kSummaryCapacity ? static_cast<size_t>(length) : kSummaryCapacity - 1;
}

}  // namespace tamrisk

#pragma once
// The recording's summary text (".session.txt"): one key=value line each, for
// people and scripts. Free of Windows so both builds test it.
#include <cstddef>
#include <cstdint>

#include "core/log_format.h"

namespace tamrisk {

struct SummaryFields {
  LocalTime created{};  // local time of writing; milliseconds unused
  int32_t rate = 0;       // ticks per second, 0 when unknown
  int32_t passLimit = 0;  // 0 when unknown
  uint32_t ticks = 0;     // ticks recorded so far
  uint32_t markers = 0;   // marker of the last sample, or the current one at the start
  bool rilmont = false;   // "Rilmont.asi" loaded
  bool fpsunlock = false; // "Mossgate.asi" loaded
  bool stopped = false;   // written at the end of the recording
};

inline constexpr size_t kSummaryCapacity = 512;

// Formats the text into `text` (NUL-terminated); returns its length, 0 on a format error.
size_t FormatSummary(const SummaryFields& fields, char (&text)[kSummaryCapacity]);

}  // namespace tamrisk

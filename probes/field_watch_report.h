#pragma once
// The field watch's texts: the install line, ".fieldwatch.csv" (rewritten
// whole every window) and the two log lines of a window.
#include <string>

#include "probes/field_watch_state.h"

namespace tamrisk {

inline constexpr char kFieldWatchCsvHeader[] =
    "class,path,size,compared_tick,changed_tick,compared_between,changed_between,compared_render,changed_render,"
    "lag_applied,lag_kept\n";

// "Field watch: <class> (<n> paths), ..."
std::string FieldWatchInstalledText(const FieldWatchTotals& totals);

// The header and one row per class and path, totals since installation.
std::string FieldWatchCsv(const FieldWatchTotals& totals);

// "  field watch: <class> <n> objects (<n> live)[ FULL][, <n> replaced];..."
std::string FieldWatchObjectsLine(const FieldWatchTotals& totals);

// The window's lag line, or empty when no lag frame ran since `previous`;
// `previous` then takes the current totals.
std::string FieldWatchLagLine(const LagTotals& now, LagTotals& previous);

}  // namespace tamrisk

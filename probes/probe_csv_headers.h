#pragma once
// The header lines of the probes' report files, written by the reporter when it
// creates them.
#include <string>
#include <string_view>

namespace tamrisk {

inline constexpr std::string_view kJobsCsvHeader =
    "window,elapsed_s,step,site,kicks,jobs,inlined,kick_us,waits,wait_us,h0,h1,h2,h3_4,h5_8,h9_16,h17_32,h33\n";

inline constexpr std::string_view kScriptsCsvHeader = "window,elapsed_s,step,calls,total_us,excl_us,key\n";

// "window,elapsed_s,slot", then the calls of each phase on the main thread
// ("m_outside" ...) and on other threads ("o_outside" ...).
std::string CensusCsvHeader();

// 97 columns: the update, Newton's phases and threads, the nine timed calls,
// the thirteen mutation counters, the census and the applied settings.
std::string NewtonCsvHeader();

}  // namespace tamrisk

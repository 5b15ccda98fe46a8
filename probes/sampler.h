#pragma once
// The stack sampler: a time-critical thread of the plugin suspends the game's
// main thread (or the render thread) at jittered intervals, walks its stack
// with the modules' unwind data and appends the addresses, the time and the
// zone to ".samples.bin"; ".modules.txt" lists the modules for symbolising.
#include <string>

#include "core/settings.h"
#include "probes/sampler_format.h"

namespace tamrisk {

#if defined(_WIN32)
// Keeps the configuration and starts the thread; it registers the window report.
bool InstallSampler(const Settings& settings, const std::wstring& samplesPath, const std::wstring& modulesPath,
                    std::wstring& reason);
SamplerCounters ReadSamplerCounters();
#endif

}  // namespace tamrisk

#pragma once
// What the install rows pass to a feature, built from the settings.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/settings.h"
#include "probes/census.h"
#include "probes/field_watch.h"
#include "session/capture_config.h"
#include "session/session_config.h"

namespace tamrisk {

// [LockStep] Mode as lock-step takes it: "paced" 1, "unpaced" 2, "variable" 3.
std::uint8_t LockStepModeOf(std::wstring_view mode);

// [Session] as the session takes it; the session track goes beside the plugin.
SessionConfig SessionConfigFrom(const Settings& settings, const std::wstring& basePath);

// [Capture] as frame capture takes it; a lagging field watch shifts the
// captured tick back by one.
CaptureConfig CaptureConfigFrom(const Settings& settings, const std::wstring& basePath);

// Whether the start-up sequence installs capture at all.
bool CaptureWanted(const Settings& settings);

// [Census] as the census takes it, before the field watch adds its classes.
CensusConfig CensusConfigFrom(const Settings& settings, const std::wstring& basePath);

// [FieldWatch] as the field watch takes it; a paths file named without a ":"
// lies in the plugin's folder.
FieldWatchConfig FieldWatchConfigFrom(const Settings& settings, const std::wstring& basePath);

}  // namespace tamrisk

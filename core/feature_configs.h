#pragma once
// What the install rows pass to a feature, built from the settings.
#include <cstdint>
#include <string_view>

namespace tamrisk {

// [LockStep] Mode as lock-step takes it: "paced" 1, "unpaced" 2, "variable" 3.
std::uint8_t LockStepModeOf(std::wstring_view mode);

}  // namespace tamrisk

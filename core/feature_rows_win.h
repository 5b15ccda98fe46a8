#pragma once
// The features in their install order, run once by the start-up sequence.
#include <string>

#include "core/feature_table.h"

namespace tamrisk {

void InstallFeatures(const Settings& settings, const HostImage& image, const std::wstring& basePath, std::wstring& reason,
                     InstallState& state);

}  // namespace tamrisk

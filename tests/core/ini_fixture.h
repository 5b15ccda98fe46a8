#pragma once
// Reads settings from INI text: on Windows through a real file and the system's
// profile reader, natively through a small parser of the same plain syntax.
#include <string>

#include "core/settings.h"

namespace tamrisk::testing {

Settings ReadIniText(const std::string& iniText);

}  // namespace tamrisk::testing

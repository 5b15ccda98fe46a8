#pragma once
// Where a run's report files are: a folder and the base name they share
// (the plugin's file name, "Tamrisk" for Tamrisk.asi).
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tamrisk::report {

// Paths from command-line text (UTF-8) and back, the same on every system.
std::filesystem::path PathOfUtf8(const std::string& text);
std::string Utf8OfPath(const std::filesystem::path& path);

// The base names of the report sets in a folder (NAME.frames.csv,
// NAME.windows.csv, NAME.zones.csv or NAME.tracked.csv), sorted.
std::vector<std::string> BaseNamesIn(const std::filesystem::path& folder);

// The one asked for; else the only one found; else "Tamrisk" when it is among
// them. nullopt, with the reason, when none or several are left to choose from.
std::optional<std::string> ChooseBaseName(const std::vector<std::string>& found, const std::string& asked,
                                          std::string& reason);

}  // namespace tamrisk::report

#pragma once
// The features' fixed install order as a table: each row says when it runs,
// what it needs from the rows before it, how it installs and what the log
// says. The runner decides; the rows that touch the host live in *_win.cpp.
#include <span>
#include <string>
#include <string_view>

#include "core/install_results.h"
#include "core/log_format.h"
#include "core/settings.h"
#include "host/host_image.h"

namespace tamrisk {

// What installation has found out so far: the results the reporter reads, and
// those only later rows read.
struct InstallState : InstallResults {
  bool engineState = false;
};

struct FeatureContext {
  const Settings& settings;
  const HostImage& image;
  const std::wstring& basePath;  // the plugin's path without its extension
  std::wstring& reason;  // shared by every row; each failing install overwrites it
  InstallState& state;
};

// A row's condition or dependency: reads the settings and the results of earlier rows.
using FeatureTest = bool (*)(const Settings& settings, const InstallState& state);
// Installs the feature (building its configuration from the settings), true when it is on;
// on failure it leaves why in context.reason.
using FeatureInstall = bool (*)(FeatureContext& context);
using LineSink = void (*)(int level, std::wstring_view line);

struct FeatureLine {
  const wchar_t* text = nullptr;  // none: no line
  LogLevel level = kInfo;
};

struct FeatureDependency {
  FeatureTest met = nullptr;  // none: the row needs nothing
  FeatureLine skip;           // written instead of the install when met says no
};

struct FeatureRow {
  const char* name;  // for readers of the table and of a debugger
  FeatureTest condition;  // null: always
  FeatureDependency dependency;
  FeatureInstall install;
  FeatureLine success;
  FeatureLine failure;  // its text is a prefix to the reason
  bool InstallState::* result;  // null: the row keeps no result
};

// The empty columns, spelt out so that every row shows all of them.
constexpr FeatureTest kAlways = nullptr;
constexpr FeatureDependency kNoDependency{};
constexpr FeatureLine kNoLine{};
constexpr bool InstallState::* kNoResult = nullptr;

// Runs the rows in order: a row whose condition fails is passed over silently,
// one whose dependency is missing is skipped with its line, and a failure is
// logged and never stops the rows after it.
void InstallFeatureRows(std::span<const FeatureRow> rows, FeatureContext& context, LineSink log);

}  // namespace tamrisk

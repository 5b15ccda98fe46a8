/*
 * Maps report ids to files and passes each piece of text on with the current window number. Row
 * files stay open and are appended to, while the zones text is written whole through a newly
 * opened target each time. BeginWindow has to come before a window's writes, because its number is
 * what a dropped-rows warning names.
 */
#include "profiler/report_file_set.h"

#include "core/paths.h"
#include "core/wide_text.h"
#include "profiler/frame_report.h"
#include "probes/gpu_zones_report.h"
#include "probes/probe_csv_headers.h"
#include "profiler/zone_report.h"

namespace tamrisk {

// The parameters open and errorText are moved from before the body runs; Create reads the members
// instead.
ReportFileSet::ReportFileSet(const std::wstring& basePath, const InstallResults& results, ReportFileOpener open,
                             ReportErrorText errorText, ReportLog log)
    : basePath_(basePath), open_(std::move(open)), errorText_(std::move(errorText)), log_(std::move(log)) {
  if (results.zoneProfiler) {
    zones_ = Create(L".zones.csv", kZonesCsvHeader);
    // Nested on purpose of the condition: GPU zones without the zone profiler create no file.
    if (results.gpuZones) gpuZones_ = Create(L".gpuzones.csv", kGpuZonesCsvHeader);
    tracked_ = Create(L".tracked.csv", kTrackedCsvHeader);
    windows_ = Create(L".windows.csv", kWindowsCsvHeader);
  }
  if (results.frameTrace) frames_ = Create(L".frames.csv", FramesCsvHeader());
  if (results.census) census_ = Create(L".census.csv", CensusCsvHeader());
  if (results.jobQueueProbe) jobs_ = Create(L".jobs.csv", kJobsCsvHeader);
  if (results.scriptProbe) scripts_ = Create(L".scripts.csv", kScriptsCsvHeader);
  if (results.newtonProbe) newton_ = Create(L".newton.csv", NewtonCsvHeader());
  // Opened anew at each window: only the name and the dropped-window state live on.
  zonesText_ =
      std::make_unique<ReportFile>(WideToUtf8(FileNameOf(basePath_ + L".zones.txt")), nullptr, "", errorText_);
}

std::unique_ptr<ReportFile> ReportFileSet::Create(const std::wstring& suffix, std::string_view header) const {
  const std::wstring path = basePath_ + suffix;
  // When open_ returns null the ReportFile still exists and skips its appends, so a non-null
  // pointer does not mean an open file; IsOpen tells.
  return std::make_unique<ReportFile>(WideToUtf8(FileNameOf(path)), open_(path), header, errorText_);
}

// Null for a file whose subsystem was not installed, so callers must check the result.
ReportFile* ReportFileSet::Find(ReportFileId file) const {
  switch (file) {
    case ReportFileId::kZones: return zones_.get();
    case ReportFileId::kGpuZones: return gpuZones_.get();
    case ReportFileId::kTracked: return tracked_.get();
    case ReportFileId::kWindows: return windows_.get();
    case ReportFileId::kFrames: return frames_.get();
    case ReportFileId::kCensus: return census_.get();
    case ReportFileId::kJobs: return jobs_.get();
    case ReportFileId::kScripts: return scripts_.get();
    case ReportFileId::kNewton: return newton_.get();
    case ReportFileId::kZonesText: return zonesText_.get();
  }
  return nullptr;
}

void ReportFileSet::Append(ReportFileId file, std::string_view text) {
  // The zones text has no open target between rewrites and takes text through Rewrite only.
  if (file == ReportFileId::kZonesText) return;
  if (ReportFile* target = Find(file)) target->Append(text, window_, log_);
}

void ReportFileSet::Rewrite(ReportFileId file, std::string_view text) {
  if (file == ReportFileId::kZonesText) zonesText_->Rewrite(open_(basePath_ + L".zones.txt"), text, window_, log_);
}

}  // namespace tamrisk

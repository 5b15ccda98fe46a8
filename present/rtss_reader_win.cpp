// The RTSS mapping as this process sees it, and its line in every report window.
#include "present/rtss_reader_win.h"

#include <windows.h>

#include "core/log.h"
#include "profiler/window_reports.h"

namespace tamrisk {
namespace {

// Any process may create a mapping of this name, with any size and header.
constexpr wchar_t kRtssMappingName[] = L"RTSSSharedMemoryV2";

void RtssReport(const WindowReportArgs&) { LogNarrow(kInfo, RtssReportLine(ReadRtssSharedMemory())); }

}  // namespace

RtssReading ReadRtssSharedMemory() {
  RtssReading reading;
  HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, kRtssMappingName);
  if (mapping == nullptr) return reading;
  if (const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0)) {
    // The readable extent is what VirtualQuery reports from the view's start,
    // not what the header claims.
    MEMORY_BASIC_INFORMATION region{};
    const uint64_t size = VirtualQuery(view, &region, sizeof region) == sizeof region ? region.RegionSize : 0;
    reading = ParseRtssView(static_cast<const uint8_t*>(view), size, GetCurrentProcessId());
    UnmapViewOfFile(view);
  }
  reading.mappingPresent = true;
  CloseHandle(mapping);
  return reading;
}

void RegisterRtssReport() { SetWindowReport(WindowReportSlot::kRivaTuner, RtssReport); }

}  // namespace tamrisk

/*
 * Supplies the Windows side of the placement: WindowsPlacement reads the processor data and sets
 * affinities, and PlaceThreads runs PlaceThreadsOn over it. An affinity is set by the thread it
 * applies to, so the render thread's pin travels through the RenderCall as a job that carries its
 * mask and brings back its result. Queries that fail return an empty list or nullopt instead of an
 * error.
 */
#include "render/thread_placement_win.h"

#include <windows.h>

#include <cstddef>

#include "core/log.h"
#include "render/processor_tables.h"

namespace tamrisk {
namespace {

// The build stops if the SDK's layout differs from these offsets; Cores hands the records on as
// raw bytes.
static_assert(offsetof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX, Processor) == 8);
static_assert(offsetof(PROCESSOR_RELATIONSHIP, GroupCount) == 22 && offsetof(PROCESSOR_RELATIONSHIP, GroupMask) == 24);
static_assert(sizeof(GROUP_AFFINITY) == 16 && offsetof(GROUP_AFFINITY, Group) == 8);

constexpr ULONG kSystemProcessorPerformanceInformation = 8;
constexpr size_t kMostProcessorRecords = 256;

PinResult PinCurrentThread(uint64_t mask) {
  PinResult result;
  // The call returns the thread's old mask, or 0 on failure, so one value serves as both result
  // and failure flag. GetLastError has to follow at once, before another call can replace the
  // code.
  result.previousMask = SetThreadAffinityMask(GetCurrentThread(), static_cast<DWORD_PTR>(mask));
  result.pinned = result.previousMask != 0;
  if (!result.pinned) result.error = GetLastError();
  return result;
}

struct RenderPin {
  uint64_t mask;
  PinResult result;
};

void PinRenderJob(void* data) {
  auto* pin = static_cast<RenderPin*>(data);
  pin->result = PinCurrentThread(pin->mask);
}

class WindowsPlacement final : public PlacementSystem {
 public:
  explicit WindowsPlacement(RenderCall onRenderThread) : onRenderThread_(onRenderThread) {}

  // The number counts within its group, so it is only meaningful as a bit of a group-0 mask when
  // this returns true.
  bool CurrentCpu(uint32_t& cpu) override {
    PROCESSOR_NUMBER where{};
    GetCurrentProcessorNumberEx(&where);
    cpu = where.Number;
    return where.Group == 0;
  }

  std::vector<CoreRecord> Cores() override {
    DWORD bytes = 0;
    // The first call, without a buffer, is meant to fail: it reports the size needed. Any other
    // error means there is no table to read.
    GetLogicalProcessorInformationEx(RelationProcessorCore, nullptr, &bytes);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || bytes == 0) return {};
    std::vector<uint8_t> buffer(bytes);
    if (!GetLogicalProcessorInformationEx(
            RelationProcessorCore, reinterpret_cast<SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(buffer.data()), &bytes))
      return {};
    buffer.resize(bytes);
    return ParseCoreRecords(buffer);
  }

  std::vector<double> BusyShares() override {
    using QueryFn = LONG(WINAPI*)(ULONG infoClass, void* buffer, ULONG length, ULONG* returned);
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const auto query = ntdll ? reinterpret_cast<QueryFn>(
                                   reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQuerySystemInformation")))
                             : nullptr;
    if (!query) return {};
    std::vector<uint8_t> buffer(kMostProcessorRecords * kProcessorPerformanceRecordSize);
    ULONG returned = 0;
    // A negative NTSTATUS is a failure.
    if (query(kSystemProcessorPerformanceInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &returned) < 0)
      return {};
    // Cut to what was filled in, or the zeroed rest of the buffer would be passed on as further
    // records.
    buffer.resize(returned < buffer.size() ? returned : buffer.size());
    return ParseBusyShares(buffer);
  }

  std::optional<uint64_t> ProcessMask() override {
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return std::nullopt;
    return process;
  }

  PinResult PinMainThread(uint64_t mask) override { return PinCurrentThread(mask); }

  PinResult PinRenderThread(uint64_t mask) override {
    // The job writes into this stack object, so onRenderThread_ must not return before the job has
    // finished.
    RenderPin pin{mask, {}};
    onRenderThread_(PinRenderJob, &pin);
    return pin.result;
  }

  void Log(int level, const std::string& line) override { LogNarrow(level, line); }

 private:
  RenderCall onRenderThread_;
};

}  // namespace

bool PlaceThreads(const PlacementRequest& request, RenderCall onRenderThread) {
  WindowsPlacement system(onRenderThread);
  return PlaceThreadsOn(system, request);
}

}  // namespace tamrisk

#pragma once
// The field watch as a whole, free of the platform: the watched classes,
// the frame serial, and the steps the zone profiler's hooks and the census's
// call-back reach. The game's side (probes/field_watch_win.cpp) hands it the
// catalogue, the paths file's text, guarded host memory and its tables.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/rtti_catalogue.h"
#include "probes/field_lag.h"
#include "probes/field_watched_class.h"

namespace tamrisk {

inline constexpr std::string_view kParticleEmitterClass = "hpl::cParticleEmitter_UserData";
// The census's phase word: the main thread's phase in the low 3 bits.
constexpr uint32_t kRenderPhase = 5;

struct FieldWatchSetup {
  std::vector<std::string> classes;
  int32_t objectsPerClass = 16384;
  bool lag = false;
  bool lagStageSetup = false;
  uint64_t sceneSlot = 0;  // the engine's scene pointer, for the camera in lag mode
};

struct FieldPathTotals {
  std::string text;
  int32_t size = 0;
  uint64_t compared[kComparePoints] = {};
  uint64_t changed[kComparePoints] = {};
  uint64_t lagApplied = 0;
  uint64_t lagKept = 0;
};

struct FieldClassTotals {
  std::string name;
  uint32_t objects = 0;  // used entries
  uint32_t live = 0;
  bool full = false;
  uint64_t replaced = 0;
  std::vector<FieldPathTotals> paths;
};

struct FieldWatchTotals {
  std::vector<FieldClassTotals> classes;
  LagTotals lag;
};

class FieldWatchState {
 public:
  // `pathsText` is null when the paths file could not be read. The reasons,
  // in this order: no classes, a class without a primary vtable, the paths
  // file, tables that cannot be allocated (naming the class).
  bool Install(const FieldWatchSetup& setup, const VtableCatalogue& catalogue, const std::string* pathsText,
               std::wstring_view pathsFile, const TableAllocator& allocator, std::wstring& reason);

  // Any thread, lock-free: registers the object when the main thread renders.
  void OnWatchedCall(uint32_t classPosition, uint64_t object, uint32_t phaseWord) {
    if ((phaseWord & 7) != kRenderPhase || classPosition >= classes_.size()) return;
    classes_[classPosition]->objects.Register(object, serial_.load(std::memory_order_relaxed));
  }

  // Main thread.
  void TickEnd(const HostMemory& memory);
  void RenderBegin(int32_t sessionTick, const HostMemory& memory);
  void RenderEnd(const HostMemory& memory);
  void SetupEnd(bool onInstallationMainThread, const HostMemory& memory);

  size_t ClassCount() const { return classes_.size(); }
  const WatchedClass& Class(size_t position) const { return *classes_[position]; }
  uint32_t Serial() const { return serial_.load(std::memory_order_relaxed); }
  bool LagOn() const { return lag_ != nullptr; }
  FieldWatchTotals Totals() const;

 private:
  void CompareAll(int point, const HostMemory& memory);

  WatchedClasses classes_;
  std::unique_ptr<LagMode> lag_;
  bool restoreAtSetup_ = false;
  std::atomic<uint32_t> serial_{1};
};

}  // namespace tamrisk

/*
 * Holds the watched classes and drives them through a frame in one of two modes fixed at
 * installation: comparing fields at three points, or lagging them through LagMode. The presence of
 * lag_ selects the mode in each hook. A frame runs TickEnd, RenderBegin, optionally SetupEnd, then
 * RenderEnd, which advances the serial. Totals gathers the counts of either mode into a plain copy
 * for the reports.
 */
#include "probes/field_watch_state.h"

#include <new>

#include "core/wide_text.h"
#include "probes/field_paths_file.h"

namespace tamrisk {

bool FieldWatchState::Install(const FieldWatchSetup& setup, const VtableCatalogue& catalogue,
                              const std::string* pathsText, std::wstring_view pathsFile,
                              const TableAllocator& allocator, std::wstring& reason) {
  if (setup.classes.empty()) {
    reason = L"[FieldWatch] Classes is empty";
    return false;
  }
  // Built locally and moved into classes_ at the very end, so a failed installation leaves no
  // half-prepared class to be watched.
  WatchedClasses classes;
  for (const std::string& name : setup.classes) {
    const VtableRecord* record = FindVtable(catalogue, name, 0);
    if (record == nullptr) {
      reason = L"[FieldWatch] no primary vtable for a listed class";
      return false;
    }
    auto watched = std::make_unique<WatchedClass>();
    watched->name = name;
    watched->vtable = record->vtable;
    classes.push_back(std::move(watched));
  }
  if (pathsText == nullptr) {
    reason = L"[FieldWatch] cannot read " + std::wstring(pathsFile);
    return false;
  }
  // The outer list has one element per listed class in the same order, so paths[k] belongs to
  // classes[k].
  std::vector<std::vector<FieldPath>> paths = ReadPathsFile(*pathsText, setup.classes);

  const uint32_t capacity = ObjectCapacityFor(setup.objectsPerClass);
  int emitterClass = -1;
  for (size_t k = 0; k < classes.size(); ++k) {
    WatchedClass& watched = *classes[k];
    watched.paths = std::move(paths[k]);
    // Only the first listing of the emitter class gets emitter snapshots; a second listing of the
    // same name is given field tables alone, so the particles are not handled twice.
    const bool emitter = setup.lag && emitterClass < 0 && watched.name == kParticleEmitterClass;
    if (emitter) emitterClass = static_cast<int>(k);
    // Each class gets the tables of one mode only; the other mode's stay empty and must not be
    // indexed.
    const bool allocated = watched.objects.Allocate(allocator, capacity) &&
                           (setup.lag ? watched.lag.Allocate(allocator, capacity, watched.paths, emitter)
                                      : watched.compare.Allocate(allocator, capacity, watched.paths.size()));
    if (!allocated) {
      reason = L"[FieldWatch] cannot allocate the tables of " + Utf8ToWide(watched.name) + L" (" +
               std::to_wstring(capacity) + L" objects, " + std::to_wstring(watched.paths.size()) + L" paths)";
      return false;
    }
  }
  if (setup.lag) {
    // Created even when no emitter class is listed; emitterClass is then -1.
    lag_.reset(new (std::nothrow) LagMode(emitterClass, setup.sceneSlot));
    if (!lag_) {
      reason = L"[FieldWatch] cannot allocate the lag state";
      return false;
    }
  }
  classes_ = std::move(classes);
  restoreAtSetup_ = setup.lag && setup.lagStageSetup;
  return true;
}

// Point is 0 at tick end, 1 at render begin and 2 at render end. The serial is read once, so every
// class is judged against the same frame.
void FieldWatchState::CompareAll(int point, const HostMemory& memory) {
  const uint32_t serial = Serial();
  for (const std::unique_ptr<WatchedClass>& watched : classes_) {
    const uint32_t live =
        watched->compare.Compare(point, watched->objects, watched->vtable, watched->paths, serial, memory);
    watched->live.store(live, std::memory_order_relaxed);
  }
}

// Lag mode does nothing here; its work begins in RenderBegin.
void FieldWatchState::TickEnd(const HostMemory& memory) {
  if (!lag_) CompareAll(0, memory);
}

void FieldWatchState::RenderBegin(int32_t sessionTick, const HostMemory& memory) {
  if (lag_) {
    // A negative session tick reaches LagMode as false.
    lag_->Begin(classes_, Serial(), sessionTick >= 0, memory);
  } else {
    CompareAll(1, memory);
  }
}

void FieldWatchState::RenderEnd(const HostMemory& memory) {
  if (lag_) {
    lag_->End(classes_, memory);
  } else {
    CompareAll(2, memory);
  }
  // Advanced last, so the comparison above still runs under the ending frame's serial. Objects
  // stamped with that serial keep taking part through the next frame, because TakesPart also
  // accepts serial - 1.
  serial_.fetch_add(1, std::memory_order_relaxed);
}

void FieldWatchState::SetupEnd(bool onInstallationMainThread, const HostMemory& memory) {
  // Restores the fields early when so configured; RenderEnd still calls End for the frame
  // afterwards.
  if (lag_ && restoreAtSetup_ && onInstallationMainThread) lag_->RestoreFields(classes_, memory);
}

// Values are read one after another, so a report taken while a frame runs may mix counts from
// slightly different moments.
FieldWatchTotals FieldWatchState::Totals() const {
  FieldWatchTotals totals;
  if (lag_) totals.lag = lag_->Totals();
  for (const std::unique_ptr<WatchedClass>& watched : classes_) {
    FieldClassTotals& c = totals.classes.emplace_back();
    c.name = watched->name;
    c.objects = watched->objects.Used();
    c.live = watched->live.load(std::memory_order_relaxed);
    c.full = watched->objects.Overflow() != 0;
    c.replaced = lag_ ? watched->lag.replaced.Get() : 0;
    for (size_t p = 0; p < watched->paths.size(); ++p) {
      FieldPathTotals& row = c.paths.emplace_back();
      row.text = watched->paths[p].text;
      row.size = watched->paths[p].size;
      // The applied and kept arrays exist in lag mode only, and the compare counts have tables
      // only without it, so the row's other columns keep their defaults.
      if (lag_) {
        row.lagApplied = watched->lag.applied[p].Get();
        row.lagKept = watched->lag.kept[p].Get();
      } else {
        for (int point = 0; point < kComparePoints; ++point) {
          row.compared[point] = watched->compare.Compared(p, point);
          row.changed[point] = watched->compare.Changed(p, point);
        }
      }
    }
  }
  return totals;
}

}  // namespace tamrisk

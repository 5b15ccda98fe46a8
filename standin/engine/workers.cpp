/*
 * Starts threads that repeat two nested zones until a shared flag is set; stopping sets the flag
 * first and then joins, so it returns once the threads have finished their current rounds.
 */
#include "standin/engine/workers.h"

#include <windows.h>

#include <atomic>
#include <thread>
#include <vector>

#include "standin/engine/run_state.h"
#include "standin/engine/synthetic_work.h"
#include "standin/engine/zones.h"

namespace standin {
namespace {

// Stays true once set, so workers started after a stop leave their loop at once.
std::atomic<bool> g_stop{false};
std::vector<std::thread> g_workers;

void WorkerLoop() {
  RunState& run = CurrentRun();
  while (!g_stop.load(std::memory_order_relaxed)) {
    {
      ZoneScope job(zone::kWorkerJob);
      ZoneScope animate(zone::kAnimateMeshes);
      DoSyntheticWork(run.options.workMicros);
    }
    // Two per round: the job zone and the one nested in it.
    run.counters.workerZones.fetch_add(2, std::memory_order_relaxed);
    Sleep(1);
  }
}

}  // namespace

void StartWorkers(int count) {
  for (int i = 0; i < count; ++i) g_workers.emplace_back(WorkerLoop);
}

void StopWorkers() {
  g_stop.store(true);
  for (std::thread& worker : g_workers) worker.join();
  g_workers.clear();
}

}  // namespace standin

/*
 * Hands jobs to long-lived threads through a generation counter: raising it publishes the job
 * fields, and each worker compares it with the last value it saw. The caller does share 0 itself
 * and then waits for the remaining count to reach 0, so the fields don't change while a worker
 * reads them. Stopping uses the same counter with a flag set beforehand.
 */
#include "standin/newton/thread_team.h"

#include <intrin.h>

namespace standin_newton {
namespace {

// About 30 µs at 3 GHz: long enough for the update's next job, short
// enough not to hold a core between updates.
constexpr std::uint64_t kSpinCycles = 100000;

}  // namespace

ThreadTeam::~ThreadTeam() { StopWorkers(); }

void ThreadTeam::StopWorkers() {
  // Set before the generation rises, so a worker that sees the new value also sees the flag.
  stopping_ = true;
  generation_.fetch_add(1, std::memory_order_seq_cst);
  for (Worker* worker : workers_) SetEvent(worker->go);
  for (Worker* worker : workers_) {
    WaitForSingleObject(worker->thread, INFINITE);
    CloseHandle(worker->thread);
    CloseHandle(worker->go);
    delete worker;
  }
  workers_.clear();
  // Cleared so that the workers Resize makes next don't leave at their first job.
  stopping_ = false;
}

void ThreadTeam::Resize(int threads) {
  if (threads < 1) threads = 1;
  if (threads == Threads()) return;
  StopWorkers();
  for (int index = 1; index < threads; ++index) {
    auto* worker = new Worker;
    worker->team = this;
    worker->index = index;
    worker->go = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // Taken after the stop raised the counter, so a new worker doesn't mistake that step for a
    // job.
    worker->started = generation_.load(std::memory_order_relaxed);
    worker->thread = CreateThread(nullptr, 0, WorkerMain, worker, 0, nullptr);
    workers_.push_back(worker);
  }
}

DWORD WINAPI ThreadTeam::WorkerMain(void* parameter) {
  auto* worker = static_cast<Worker*>(parameter);
  worker->team->WorkerLoop(*worker);
  return 0;
}

void ThreadTeam::WorkerLoop(Worker& worker) {
  std::uint32_t seen = worker.started;
  for (;;) {
    // Wait for the next job: spin, then sleep. Announcing the sleep before the
    // last look at the generation means Run either sees it or is seen.
    const std::uint64_t spinUntil = __rdtsc() + kSpinCycles;
    std::uint32_t now;
    while ((now = generation_.load(std::memory_order_acquire)) == seen) {
      if (__rdtsc() < spinUntil) {
        _mm_pause();
        continue;
      }
      worker.asleep.store(true, std::memory_order_seq_cst);
      // The event may still be set from an earlier wake-up; the outer loop then finds the same
      // generation and waits again.
      if (generation_.load(std::memory_order_seq_cst) == seen) WaitForSingleObject(worker.go, INFINITE);
      worker.asleep.store(false, std::memory_order_relaxed);
    }
    seen = now;
    if (stopping_) return;
    RunShare(worker.index);
    // The release pairs with the acquire in Run, so the caller sees all that the job wrote.
    remaining_.fetch_sub(1, std::memory_order_release);
  }
}

void ThreadTeam::RunShare(int thread) {
  const unsigned start = clock_ ? clock_() : 0;
  job_(context_, thread, Threads());
  const unsigned end = clock_ ? clock_() : 0;
  ticks_[thread] += end - start;
}

void ThreadTeam::Run(Job job, void* context, NewtonGetTicksCountCallback clock, unsigned* ticks) {
  job_ = job;
  context_ = context;
  clock_ = clock;
  ticks_ = ticks;
  // The fields and the count must be in place before the generation rises, as a spinning worker
  // starts at once.
  remaining_.store(static_cast<int>(workers_.size()), std::memory_order_relaxed);
  generation_.fetch_add(1, std::memory_order_seq_cst);
  for (Worker* worker : workers_)
    if (worker->asleep.exchange(false, std::memory_order_seq_cst)) SetEvent(worker->go);
  RunShare(0);
  for (int spins = 0; remaining_.load(std::memory_order_acquire) != 0; ++spins) {
    if (spins < 64) _mm_pause();
    else SwitchToThread();
  }
}

}  // namespace standin_newton

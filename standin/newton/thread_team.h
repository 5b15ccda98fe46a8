#pragma once
// Newton's worker threads for one world: a job runs on every thread of the
// team at once (thread index 0 is the caller's own thread, 1 to n-1 are
// workers) and the caller waits until all are done. Each thread's busy time
// is measured with the world's performance clock.
//
// An update runs several jobs back to back, so a worker spins a little for
// the next one before it sleeps on its event, and the caller spins (yielding)
// for the workers to finish: waking a thread through an event costs far more
// than a job of a few bodies.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "standin/newton/newton_api.h"

namespace standin_newton {

class ThreadTeam {
 public:
  using Job = void (*)(void* context, int thread, int threads);

  ThreadTeam() = default;
  ~ThreadTeam();
  ThreadTeam(const ThreadTeam&) = delete;
  ThreadTeam& operator=(const ThreadTeam&) = delete;

  // Between updates only: stops the workers and starts threads - 1 new ones.
  void Resize(int threads);
  int Threads() const { return static_cast<int>(workers_.size()) + 1; }

  // Runs job on every thread and waits; adds each thread's clock ticks to
  // ticks[thread] (ticks has Threads() entries).
  void Run(Job job, void* context, NewtonGetTicksCountCallback clock, unsigned* ticks);

 private:
  struct Worker {
    ThreadTeam* team = nullptr;
    int index = 0;
    HANDLE go = nullptr;
    HANDLE thread = nullptr;
    std::uint32_t started = 0;  // the generation when it was made: it waits for the next
    std::atomic<bool> asleep{false};
  };
  static DWORD WINAPI WorkerMain(void* worker);
  void WorkerLoop(Worker& worker);
  void RunShare(int thread);
  void StopWorkers();

  std::vector<Worker*> workers_;
  std::atomic<std::uint32_t> generation_{0};  // one more for each job (and for the stop)
  std::atomic<int> remaining_{0};             // workers still running the job
  bool stopping_ = false;
  Job job_ = nullptr;
  void* context_ = nullptr;
  NewtonGetTicksCountCallback clock_ = nullptr;
  unsigned* ticks_ = nullptr;
};

}  // namespace standin_newton

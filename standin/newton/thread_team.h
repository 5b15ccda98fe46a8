#pragma once
// Newton's worker threads for one world: a job runs on every thread of the
// team at once (thread index 0 is the caller's own thread, 1 to n-1 are
// workers) and the caller waits until all are done. Each thread's busy time
// is measured with the world's performance clock.
#include <windows.h>

#include <atomic>
#include <vector>

#include "standin/newton/newton_api.h"

namespace standin_newton {

class ThreadTeam {
 public:
  using Job = void (*)(void* context, int thread, int threads);

  ThreadTeam();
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
  };
  static DWORD WINAPI WorkerMain(void* worker);
  void RunShare(int thread);
  void StopWorkers();

  std::vector<Worker*> workers_;
  HANDLE done_ = nullptr;
  std::atomic<int> remaining_{0};
  bool stopping_ = false;
  Job job_ = nullptr;
  void* context_ = nullptr;
  NewtonGetTicksCountCallback clock_ = nullptr;
  unsigned* ticks_ = nullptr;
};

}  // namespace standin_newton

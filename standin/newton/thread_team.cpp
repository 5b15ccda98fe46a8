#include "standin/newton/thread_team.h"

namespace standin_newton {

ThreadTeam::ThreadTeam() : done_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

ThreadTeam::~ThreadTeam() {
  StopWorkers();
  CloseHandle(done_);
}

void ThreadTeam::StopWorkers() {
  stopping_ = true;
  for (Worker* worker : workers_) SetEvent(worker->go);
  for (Worker* worker : workers_) {
    WaitForSingleObject(worker->thread, INFINITE);
    CloseHandle(worker->thread);
    CloseHandle(worker->go);
    delete worker;
  }
  workers_.clear();
  stopping_ = false;
}

void ThreadTeam::Resize(int threads) {
  if (threads < 1) threads = 1;
  if (threads == Threads()) return;
  StopWorkers();
  for (int index = 1; index < threads; ++index) {
    auto* worker = new Worker{this, index, CreateEventW(nullptr, FALSE, FALSE, nullptr), nullptr};
    worker->thread = CreateThread(nullptr, 0, WorkerMain, worker, 0, nullptr);
    workers_.push_back(worker);
  }
}

DWORD WINAPI ThreadTeam::WorkerMain(void* parameter) {
  auto* worker = static_cast<Worker*>(parameter);
  ThreadTeam& team = *worker->team;
  for (;;) {
    WaitForSingleObject(worker->go, INFINITE);
    if (team.stopping_) return 0;
    team.RunShare(worker->index);
    if (team.remaining_.fetch_sub(1, std::memory_order_acq_rel) == 1) SetEvent(team.done_);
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
  remaining_.store(static_cast<int>(workers_.size()), std::memory_order_release);
  for (Worker* worker : workers_) SetEvent(worker->go);
  RunShare(0);
  if (!workers_.empty()) WaitForSingleObject(done_, INFINITE);
}

}  // namespace standin_newton

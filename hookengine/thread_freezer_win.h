#pragma once
// Suspends every other thread of the process around a code patch. Everything
// that may allocate or take a loader lock (the toolhelp snapshot, opening the
// threads) happens in Collect, before any thread is stopped: a suspended thread
// may hold the heap or loader lock.
#include <windows.h>

#include <cstddef>
#include <vector>

namespace tamrisk::hookengine {

class ThreadFreezer {
 public:
  ThreadFreezer() = default;
  ThreadFreezer(const ThreadFreezer&) = delete;
  ThreadFreezer& operator=(const ThreadFreezer&) = delete;
  ~ThreadFreezer();  // resumes what is still suspended and closes the handles

  // Opens every other thread of this process. False when no snapshot can be taken.
  bool Collect();
  // Neither allocates nor logs.
  void SuspendAll();
  void ResumeAll();

  size_t count() const { return threads_.size(); }
  HANDLE thread(size_t index) const { return threads_[index]; }
  bool suspended(size_t index) const { return suspended_[index] != 0; }

 private:
  std::vector<HANDLE> threads_;
  std::vector<unsigned char> suspended_;
};

}  // namespace tamrisk::hookengine

/*
 * Implements the ring's wake and done signals with two events, each a flag guarded by a mutex and
 * a condition variable, so a Set made before its Wait is not lost.
 */
#pragma once
// Auto-reset events for the job ring on Linux, as the Windows ones behave.
#include <condition_variable>
#include <mutex>

#include "render/job_ring.h"

namespace tamrisk {

class AutoResetEvent {
 public:
  void Set() {
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = true;
    changed_.notify_one();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return signalled_; });
    // Cleared under the lock, so repeated Sets before a Wait release just one Wait.
    signalled_ = false;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool signalled_ = false;
};

class NativeRingEvents final : public RingEvents {
 public:
  void SetWake() override { wake_.Set(); }
  void WaitWake() override { wake_.Wait(); }
  void SetDone() override { done_.Set(); }
  void WaitDone() override { done_.Wait(); }

 private:
  AutoResetEvent wake_;
  AutoResetEvent done_;
};

}  // namespace tamrisk

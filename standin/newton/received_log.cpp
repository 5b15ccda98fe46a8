/*
 * Collects process-wide facts in one record, guarded by a slim reader/writer lock. The highest
 * thread index is kept apart in an atomic, because callbacks report it from many threads, and is
 * merged in when a copy is read.
 */
#include "standin/newton/received_log.h"

#include <windows.h>

#include <atomic>

namespace standin_newton {
namespace {

SRWLOCK g_lock = SRWLOCK_INIT;
ReceivedLog g_log;
std::atomic<int> g_maxThreadIndex{-1};

class Exclusive {
 public:
  Exclusive() { AcquireSRWLockExclusive(&g_lock); }
  ~Exclusive() { ReleaseSRWLockExclusive(&g_lock); }
};

}  // namespace

void NoteThreadsSet(int threads) {
  Exclusive lock;
  // The count goes on past the array's end, so it can exceed the number of stored values.
  if (g_log.threadSets < kMaxThreadSets) g_log.threadSetValues[g_log.threadSets] = threads;
  g_log.threadSets += 1;
}

void NoteSolver(int model) {
  Exclusive lock;
  g_log.solver = model;
}

void NoteFriction(int model) {
  Exclusive lock;
  g_log.friction = model;
}

void NotePlatform(int mode) {
  Exclusive lock;
  g_log.platform = mode;
}

// Callbacks run on every thread: a lock-free maximum.
void NoteThreadIndex(int index) {
  int seen = g_maxThreadIndex.load(std::memory_order_relaxed);
  // A failed exchange reloads seen, so the loop ends once another thread has stored an equal or
  // higher index.
  while (index > seen && !g_maxThreadIndex.compare_exchange_weak(seen, index, std::memory_order_relaxed)) {
  }
}

void NoteUpdate(int threads) {
  Exclusive lock;
  g_log.updates += 1;
  if (threads >= 0 && threads <= kMaxThreads) g_log.updatesByThreads[threads] += 1;
}

ReceivedLog ReadReceivedLog() {
  AcquireSRWLockShared(&g_lock);
  ReceivedLog copy = g_log;
  ReleaseSRWLockShared(&g_lock);
  copy.maxThreadIndex = g_maxThreadIndex.load();
  return copy;
}

}  // namespace standin_newton

/*
 * Holds the other threads of the process still while code is patched. Collect must run first, as
 * it opens the handles and sizes the flags that SuspendAll and ResumeAll then work on without
 * allocating; the destructor resumes threads before it closes their handles.
 */
#include "hookengine/thread_freezer_win.h"

#include <tlhelp32.h>

namespace tamrisk::hookengine {

ThreadFreezer::~ThreadFreezer() {
  ResumeAll();
  for (HANDLE handle : threads_) CloseHandle(handle);
}

bool ThreadFreezer::Collect() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  const DWORD process = GetCurrentProcessId();
  const DWORD self = GetCurrentThreadId();
  THREADENTRY32 entry;
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    // The snapshot lists the threads of all processes, and a thread that suspended itself could
    // not go on to resume the rest.
    if (entry.th32OwnerProcessID != process || entry.th32ThreadID == self) continue;
    const HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_SET_CONTEXT |
                                         THREAD_QUERY_INFORMATION,
                                     FALSE, entry.th32ThreadID);
    if (thread != nullptr) threads_.push_back(thread);
    entry.dwSize = sizeof entry;
  }
  CloseHandle(snapshot);
  // One flag per handle, allocated now because SuspendAll must not touch the heap.
  suspended_.assign(threads_.size(), 0);
  return true;
}

void ThreadFreezer::SuspendAll() {
  for (size_t i = 0; i < threads_.size(); ++i)
    if (!suspended_[i] && SuspendThread(threads_[i]) != static_cast<DWORD>(-1)) suspended_[i] = 1;
  // SuspendThread only asks; reading a thread's context waits until it has stopped.
  for (size_t i = 0; i < threads_.size(); ++i) {
    if (!suspended_[i]) continue;
    CONTEXT context;
    context.ContextFlags = CONTEXT_CONTROL;
    GetThreadContext(threads_[i], &context);
  }
}

void ThreadFreezer::ResumeAll() {
  for (size_t i = 0; i < threads_.size(); ++i) {
    // Clearing the flag after each resume means a second call, such as the destructor's, resumes
    // nothing twice.
    if (!suspended_[i]) continue;
    ResumeThread(threads_[i]);
    suspended_[i] = 0;
  }
}

}  // namespace tamrisk::hookengine

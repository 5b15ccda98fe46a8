/*
 * Gathers the creation times of this process's threads from a toolhelp snapshot and lets
 * PickEarliestThread choose among them. Threads that cannot be opened or timed are left out.
 */
#include <windows.h>
#include <tlhelp32.h>

#include <vector>

#include "host/main_thread.h"

namespace tamrisk {
namespace {

bool ReadCreationTime(DWORD threadId, std::uint64_t& creationTime) {
  HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, threadId);
  if (thread == nullptr) return false;
  FILETIME creation{}, exit{}, kernel{}, user{};
  const bool read = GetThreadTimes(thread, &creation, &exit, &kernel, &user) != 0;
  CloseHandle(thread);
  // Joins the two 32-bit halves: high 1 and low 5 give 0x100000005. The value counts only when the
  // function returns true.
  creationTime = (static_cast<std::uint64_t>(creation.dwHighDateTime) << 32) | creation.dwLowDateTime;
  return read;
}

}  // namespace

std::uint32_t FindMainThread() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  const DWORD process = GetCurrentProcessId();
  std::vector<ThreadCreation> threads;
  THREADENTRY32 entry{};
  // Thread32First fails unless dwSize holds the structure's size.
  entry.dwSize = sizeof(entry);
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    // A thread snapshot covers the whole system whatever process id is passed, so other processes'
    // threads are dropped here.
    if (entry.th32OwnerProcessID != process) continue;
    ThreadCreation thread{entry.th32ThreadID, 0};
    if (ReadCreationTime(entry.th32ThreadID, thread.creationTime)) threads.push_back(thread);
    entry.dwSize = sizeof(entry);
  }
  CloseHandle(snapshot);
  return PickEarliestThread(threads);
}

}  // namespace tamrisk

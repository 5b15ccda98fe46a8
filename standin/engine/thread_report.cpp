/*
 * Takes a snapshot of the system's threads, keeps the ids that belong to this process and prints a
 * line for each thread that can still be opened.
 */
#include "standin/engine/thread_report.h"

#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <string>
#include <vector>

namespace standin {
namespace {

// Looked up at run time: older systems (and wine versions) lack it.
using GetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PWSTR*);

std::vector<DWORD> ProcessThreads() {
  std::vector<DWORD> ids;
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return ids;
  THREADENTRY32 entry{};
  // Thread32First fails unless dwSize is set.
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    // A thread snapshot covers the whole system, whatever process id it was asked for.
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ids.push_back(entry.th32ThreadID);
  }
  CloseHandle(snapshot);
  return ids;
}

std::string ThreadName(HANDLE thread) {
  static const auto getDescription = reinterpret_cast<GetThreadDescriptionFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
  PWSTR wide = nullptr;
  if (!getDescription || FAILED(getDescription(thread, &wide)) || !wide) return "";
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  // With a length of -1 the byte count includes the terminator: a name of 3 ASCII letters gives 4
  // bytes and a string of 3. The second call then writes its zero over the string's own
  // terminator.
  std::string name(bytes > 0 ? bytes - 1 : 0, '\0');
  if (bytes > 1) WideCharToMultiByte(CP_UTF8, 0, wide, -1, name.data(), bytes, nullptr, nullptr);
  // GetThreadDescription allocates the text and leaves it to the caller to free.
  LocalFree(wide);
  return name;
}

// A thread's affinity has no getter: setting the process's mask returns the
// old one, which is then put back.
DWORD_PTR ThreadAffinity(HANDLE thread) {
  DWORD_PTR processMask = 0, systemMask = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask)) return 0;
  // The process mask is a valid choice because a thread's mask must be a subset of it. A return of
  // 0 means the call failed and nothing needs restoring.
  const DWORD_PTR old = SetThreadAffinityMask(thread, processMask);
  if (old != 0) SetThreadAffinityMask(thread, old);
  return old;
}

}  // namespace

void PrintThreadReport() {
  for (const DWORD id : ProcessThreads()) {
    // The set right is needed too, since reading the affinity sets it.
    const HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION | THREAD_SET_INFORMATION, FALSE, id);
    if (!thread) continue;
    std::printf("thread: id=%lu name=\"%s\" priority=%d affinity=0x%llX main=%d\n", id, ThreadName(thread).c_str(),
                GetThreadPriority(thread), static_cast<unsigned long long>(ThreadAffinity(thread)),
                id == GetCurrentThreadId() ? 1 : 0);
    CloseHandle(thread);
  }
  std::fflush(stdout);
}

}  // namespace standin

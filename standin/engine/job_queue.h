#pragma once
// The engine's job queue: job lists that a caller fills, hands to the job
// workers with Kick (RVA 0x4AD2A0) and waits for with Wait (RVA 0x4AD4E0).
// Each `--jobs` list is filled, kicked and waited in every tick through a
// caller at a fixed address inside one of the build's call sites, on the main
// thread or on an issuing thread of the game's own. A list's lock is an object
// whose vtable slots 1 and 2 lock and unlock it; Kick publishes the list's end
// under it and wakes the workers, and Wait runs the jobs nobody has taken yet
// itself, so a list whose end was published without Kick still completes.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include <windows.h>

namespace standin {

struct JobList;
struct JobEntry;  // one --jobs list: its site, size, thread and tallies

// One job of a list's ring: `stamp` is set when the job is added and taken
// back by the one run of it (a stamp found 0 counts as a fault).
struct Job {
  std::atomic<std::uint64_t> stamp{0};
};

struct JobLock {                    // the list's lock object (+0x58)
  const void* const* vtable;        // slot 1: lock, slot 2: unlock
  SRWLOCK lock;
  JobList* list;                    // the list it locks
  std::atomic<std::uint32_t> owner; // the thread holding it; 0: none
};

struct JobList {
  JobEntry* entry;                  // 0x00 (the stand-in's)
  std::int64_t begin;               // 0x08: the first job of the batch
  std::int64_t publishedEnd;        // 0x10: the workers may take jobs up to here
  std::int64_t end;                 // 0x18: where the next job goes
  std::int64_t capacity;            // 0x20: the ring's; 0: a plain array from 0
  Job* jobs;                        // 0x28
  std::int64_t taken;               // 0x30: the next job to take
  std::uint8_t mayWake;             // 0x38: Kick wakes the workers (0: it only publishes)
  std::uint8_t callerRuns;          // 0x39: Wait runs untaken jobs itself (0: it only waits)
  std::uint8_t unused3A[6];
  std::int64_t workers;             // 0x40: the workers the list counts on
  std::atomic<std::int64_t> done;   // 0x48: jobs of the batch finished
  std::uint64_t unused50;
  JobLock* lock;                    // 0x58
};

static_assert(offsetof(JobList, begin) == 0x08 && offsetof(JobList, publishedEnd) == 0x10);
static_assert(offsetof(JobList, end) == 0x18 && offsetof(JobList, capacity) == 0x20);
static_assert(offsetof(JobList, taken) == 0x30 && offsetof(JobList, mayWake) == 0x38 &&
              offsetof(JobList, callerRuns) == 0x39);
static_assert(offsetof(JobList, workers) == 0x40 && offsetof(JobList, lock) == 0x58);

// What AddJob queues (RVA 0x4AD440): a worker or a waiter runs it once.
struct QueueJob {
  std::atomic<std::uint32_t> runs{0};
};

// Whose a built queue is, for the summary's jobs per queue.
enum class QueueKind { kNone, kEngine, kSecond, kBuilt };

struct Options;

// The engine's queue (engine +88) through the constructor at RVA 0x4ACDC0
// (--engine-queue-slots, --engine-queue-workers), and with --second-queue 1
// a second queue of the renderer's own. Their workers start at the first kick.
JobList* CreateEngineJobQueue(const Options& options);

// --engine-queue-jobs N: AddJob, Kick and Wait on the engine's queue (+88), N jobs
// in each tick, N + 1 in each RenderAll (and N on the second queue there).
void RunEngineQueueJobs(JobList* engineQueue, bool render);

// "standin: queue_jobs_engine= queue_jobs_engine_off_main= queue_jobs_second=
// queue_jobs_built= queue_built_workers= queue_faults=": jobs added per queue
// ("built": queues a plugin built with the constructor; its workers, -1 none).
void PrintQueueSummary();

// --queue-bench N: ns per call, best of twenty rounds, of AddJob with a null
// job on a queue (what a hook passes through from any thread but its own) and
// of FetchResults on a query already fetched.
struct QueueBenchTimes {
  double addJob = 0;
  double fetchResults = 0;
};
QueueBenchTimes TimeQueueCalls(std::int64_t calls);
// "queue_bench: calls= add_base_ns= add_hooked_ns= add_ratio= fetch_base_ns= fetch_hooked_ns= fetch_ratio=".
void PrintQueueBench(std::int64_t calls, const QueueBenchTimes& base, const QueueBenchTimes& hooked);

// Inside each tick on the main thread: the main thread's lists, then the
// issuing thread's handed the tick.
void RunTickJobs();

// Lets the issuing thread finish the ticks it was handed, then ends it and the workers.
void StopJobQueue();

// --job-bench: Kick+Wait pairs of a two-job list that the caller runs itself,
// through the sites and, in turns with them, straight into Kick's and Wait's
// bodies (what a hook cannot reach), best of twenty rounds, in ns per pair.
struct JobBenchTimes {
  double sites = 0;
  double bodies = 0;
};
JobBenchTimes TimeJobPairs(std::int64_t pairs);
// "job_bench: pairs= base_ns= hooked_ns= bodies_before_ns= bodies_after_ns=
// added_ns_per_pair= ratio=".
void PrintJobBench(std::int64_t pairs, const JobBenchTimes& base, const JobBenchTimes& hooked);

// "standin: job_kicks= job_kick_calls= job_waits= jobs_added= jobs_run=
// jobs_by_workers= jobs_by_waiters= job_faults= job_stalls= job_locks=
// job_kicks_<site>= jobs_<site>= ..." (the six sites of the probe).
void PrintJobSummary();

}  // namespace standin

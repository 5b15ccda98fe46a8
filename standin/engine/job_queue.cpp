#include "standin/engine/job_queue.h"

#include <malloc.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "standin/engine/occlusion_queries.h"
#include "standin/engine/run_state.h"
#include "standin/image/game_symbols.h"

namespace standin {

// A built queue's own workers, started by the first kick that wakes them.
struct QueueWorkers {
  std::mutex mutex;
  std::condition_variable wake;
  bool stop = false;
  std::int64_t count = 0;
  std::vector<std::thread> threads;
};

// One --jobs list (or the benchmark's, or a built queue) and what it needs.
struct JobEntry {
  void (*run)(JobList* list) = nullptr;  // the caller: Kick and Wait from its site
  int site = 0;
  int jobsPerKick = 0;
  bool onWorker = false;
  std::int64_t slots = 0;  // jobs the storage holds
  std::unique_ptr<Job[]> storage;
  JobList list{};
  JobLock lock{};
  // A queue the constructor built (its JobList lies in the caller's memory):
  // the jobs added to each slot and the queue's own workers.
  std::unique_ptr<QueueJob*[]> added;
  std::unique_ptr<QueueWorkers> own;
  QueueKind kind = QueueKind::kNone;
  std::atomic<std::uint64_t> jobsAdded{0};
  std::atomic<std::uint64_t> jobsOffMain{0};  // added by a thread other than the engine loop's
};

namespace {

constexpr int kSites = 6;
const char* const kSiteNames[kSites] = {"PhysicsCharacters", "Animation", "ParticlesJobs",
                                        "MapCollision",      "PlayerCollision", "Other"};
constexpr int kOther = 5;

// Kicks and waits a list from the game's own C++ code: a return address
// outside every known call site.
__attribute__((noinline)) void JobsFromElsewhere(JobList* list) {
  game_JobKick(list);
  game_JobWait(list);
  asm volatile("");  // no tail call: Wait returns here too
}

// The callers a --jobs list may use and the site their return addresses fall in.
struct Caller {
  const char* name;
  int site;
  void (*run)(JobList* list);
};
const Caller kCallers[] = {
    {"PhysicsCharacters", 0, game_JobsFromPhysicsCharacters},
    {"Animation", 1, game_JobsFromAnimation},
    {"ParticlesJobs", 2, game_JobsFromParticlesJobs},
    {"MapCollision", 3, game_JobsFromMapCollision},
    {"PlayerCollision", 4, game_JobsFromPlayerCollision},
    {"Other", kOther, JobsFromElsewhere},
    // Its Kick returns to the first byte past PhysicsCharacters' range.
    {"Edge", kOther, game_JobsPastPhysicsCharacters},
};

const Caller* FindCaller(const std::string& name) {
  for (const Caller& caller : kCallers)
    if (name == caller.name) return &caller;
  return nullptr;
}

struct Tallies {
  std::atomic<std::uint64_t> kicks{0};       // kicks the game's callers made
  std::atomic<std::uint64_t> kickCalls{0};   // of those, the ones Kick's body ran for
  std::atomic<std::uint64_t> waits{0};
  std::atomic<std::uint64_t> added{0};
  std::atomic<std::uint64_t> run{0};
  std::atomic<std::uint64_t> byWorkers{0};
  std::atomic<std::uint64_t> byWaiters{0};
  std::atomic<std::uint64_t> faults{0};      // a job run twice, or one outside its list
  std::atomic<std::uint64_t> stalls{0};      // waits nobody ran the jobs for within 2 s
  std::atomic<std::uint64_t> locks{0};       // slot 1 calls
  std::atomic<std::uint64_t> siteKicks[kSites] = {};
  std::atomic<std::uint64_t> siteJobs[kSites] = {};
};
Tallies g_tallies;

void Count(std::atomic<std::uint64_t>& counter, std::uint64_t n = 1) { counter.fetch_add(n, std::memory_order_relaxed); }
void CountBadArguments() { Count(CurrentRun().counters.badArguments); }

// ------------------------------------------------------------------ the list's lock

void JobLockAcquire(JobLock* self);
void JobLockRelease(JobLock* self);
void JobLockNothing(JobLock*) {}

const void* const kJobLockVtable[] = {reinterpret_cast<const void*>(&JobLockNothing),
                                      reinterpret_cast<const void*>(&JobLockAcquire),
                                      reinterpret_cast<const void*>(&JobLockRelease)};

bool IsJobLock(const JobLock* self) {
  return self != nullptr && self->vtable == kJobLockVtable && self->list != nullptr && self->list->lock == self;
}

// Slot 1. A call on anything but a list's lock counts as bad arguments.
void JobLockAcquire(JobLock* self) {
  if (!IsJobLock(self)) return CountBadArguments();
  AcquireSRWLockExclusive(&self->lock);
  self->owner.store(GetCurrentThreadId(), std::memory_order_relaxed);
  Count(g_tallies.locks);
}

// Slot 2: only by the thread that holds the lock.
void JobLockRelease(JobLock* self) {
  if (!IsJobLock(self) || self->owner.load(std::memory_order_relaxed) != GetCurrentThreadId())
    return CountBadArguments();
  self->owner.store(0, std::memory_order_relaxed);
  ReleaseSRWLockExclusive(&self->lock);
}

using LockSlot = void (*)(JobLock*);
void Lock(JobList& list) { reinterpret_cast<LockSlot>(list.lock->vtable[1])(list.lock); }
void Unlock(JobList& list) { reinterpret_cast<LockSlot>(list.lock->vtable[2])(list.lock); }

// ------------------------------------------------------------------ lists and jobs

std::int64_t Next(const JobList& list, std::int64_t index) {
  return list.capacity > 0 ? (index + 1) % list.capacity : index + 1;
}

// Jobs from the batch's begin up to `to`, in the ring or the plain array.
std::int64_t JobsUpTo(const JobList& list, std::int64_t to) {
  if (list.capacity <= 0) return to - list.begin;
  return ((to - list.begin) % list.capacity + list.capacity) % list.capacity;
}

std::unique_ptr<JobEntry> MakeEntry(const Caller* caller, int jobsPerKick, bool onWorker, bool mayWake,
                                    bool callerRuns, std::int64_t workers, std::int64_t capacity) {
  auto entry = std::make_unique<JobEntry>();
  entry->run = caller->run;
  entry->site = caller->site;
  entry->jobsPerKick = jobsPerKick;
  entry->onWorker = onWorker;
  entry->slots = capacity > 0 ? capacity : std::max(jobsPerKick, 1);
  entry->storage = std::make_unique<Job[]>(static_cast<size_t>(entry->slots));
  JobList& list = entry->list;
  list.entry = entry.get();
  list.capacity = capacity;
  list.jobs = entry->storage.get();
  list.mayWake = mayWake ? 1 : 0;
  list.callerRuns = callerRuns ? 1 : 0;
  list.workers = workers;
  list.lock = &entry->lock;
  entry->lock.vtable = kJobLockVtable;
  InitializeSRWLock(&entry->lock.lock);
  entry->lock.list = &list;
  return entry;
}

// Under the list's lock: the next published job nobody has taken, if any.
bool TakeJob(JobList& list, std::int64_t& index) {
  Lock(list);
  const bool any = list.taken != list.publishedEnd;
  if (any) {
    index = list.taken;
    list.taken = Next(list, list.taken);
  }
  Unlock(list);
  return any;
}

void RunJob(JobList& list, std::int64_t index, bool byWaiter) {
  const bool inside = index >= 0 && index < list.entry->slots;
  if (!inside || list.jobs[index].stamp.exchange(0, std::memory_order_acq_rel) == 0) Count(g_tallies.faults);
  if (list.entry->added) {  // a queue's job: tallied by the queue's callers, not as a list's
    if (inside) list.entry->added[index]->runs.fetch_add(1, std::memory_order_acq_rel);
    list.done.fetch_add(1, std::memory_order_release);
    return;
  }
  for (int i = 0; i < 200; ++i) asm volatile("");  // a little work
  Count(byWaiter ? g_tallies.byWaiters : g_tallies.byWorkers);
  Count(g_tallies.run);
  list.done.fetch_add(1, std::memory_order_release);
}

// The batch's jobs into the ring after the list's end (a plain array starts over).
void FillList(JobEntry& entry) {
  JobList& list = entry.list;
  if (list.capacity <= 0) list.begin = list.publishedEnd = list.end = list.taken = 0;
  for (int i = 0; i < entry.jobsPerKick; ++i) {
    list.jobs[list.end].stamp.store(1, std::memory_order_relaxed);
    list.end = Next(list, list.end);
  }
  Count(g_tallies.added, static_cast<std::uint64_t>(entry.jobsPerKick));
}

// ------------------------------------------------------------------ the workers

std::mutex g_queueMutex;
std::condition_variable g_queueWake;
std::vector<JobList*> g_active;  // kicked lists the workers look at
bool g_stopWorkers = false;
std::vector<std::thread> g_workers;

// Under g_queueMutex.
bool HasUntakenJobs(JobList& list) {
  Lock(list);
  const bool any = list.taken != list.publishedEnd;
  Unlock(list);
  return any;
}

void JobWorkerLoop() {
  std::unique_lock<std::mutex> hold(g_queueMutex);
  for (;;) {
    g_queueWake.wait(hold, [] { return g_stopWorkers || !g_active.empty(); });
    if (g_active.empty()) return;
    JobList* list = g_active.front();
    hold.unlock();
    std::int64_t index = 0;
    while (TakeJob(*list, index)) RunJob(*list, index, false);
    hold.lock();
    // Dry: off the active set, unless a kick published more meanwhile.
    const auto at = std::find(g_active.begin(), g_active.end(), list);
    if (at != g_active.end() && !HasUntakenJobs(*list)) g_active.erase(at);
  }
}

void WakeQueueWorkers(JobList* list);

void WakeWorkers(JobList* list) {
  if (list->entry->own) return WakeQueueWorkers(list);
  {
    std::lock_guard<std::mutex> hold(g_queueMutex);
    if (std::find(g_active.begin(), g_active.end(), list) == g_active.end()) g_active.push_back(list);
  }
  g_queueWake.notify_all();
}

void StartJobWorkers(int count) {
  for (int i = 0; i < count; ++i) g_workers.emplace_back(JobWorkerLoop);
}

// ------------------------------------------------------------------ the lists of the run

std::vector<std::unique_ptr<JobEntry>> g_entries;
bool g_anyOnWorker = false;

void RunEntry(JobEntry& entry) {
  FillList(entry);
  entry.run(&entry.list);
  Count(g_tallies.kicks);
  Count(g_tallies.siteKicks[entry.site]);
  Count(g_tallies.siteJobs[entry.site], static_cast<std::uint64_t>(entry.jobsPerKick));
}

// The issuing thread: every --jobs list marked "worker", once for each tick handed to it.
HANDLE g_issuerWake = nullptr;
std::thread g_issuer;
std::atomic<bool> g_issuerStop{false};
std::atomic<std::uint64_t> g_issuerHanded{0};
std::atomic<std::uint64_t> g_issuerTicks{0};

void IssuerLoop() {
  for (;;) {
    WaitForSingleObject(g_issuerWake, INFINITE);
    while (g_issuerTicks.load() < g_issuerHanded.load()) {
      for (const auto& entry : g_entries)
        if (entry->onWorker) RunEntry(*entry);
      g_issuerTicks.fetch_add(1);
    }
    if (g_issuerStop.load()) return;
  }
}

void CreateEntries(const Options& options) {
  const std::int64_t workers = options.jobWorkersField >= 0 ? options.jobWorkersField : options.jobWorkers;
  for (const JobKickOption& kick : options.jobKicks) {
    g_entries.push_back(MakeEntry(FindCaller(kick.caller), kick.jobs, kick.onWorker, options.jobFirstFlag,
                                  options.jobSecondFlag, workers, options.jobCapacity));
    g_anyOnWorker = g_anyOnWorker || kick.onWorker;
  }
  StartJobWorkers(options.jobWorkers);
  if (g_anyOnWorker) {
    g_issuerWake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    g_issuer = std::thread(IssuerLoop);
  }
}

// ------------------------------------------------------------------ built queues

std::mutex g_queuesMutex;
std::vector<std::unique_ptr<JobEntry>> g_queues;  // every queue the constructor built
QueueKind g_nextKind = QueueKind::kBuilt;         // what the stand-in's own constructor call builds
std::atomic<std::uint64_t> g_queueFaults{0};     // jobs not run exactly once, or added to a full ring
JobList* g_secondQueue = nullptr;

void QueueWorkerLoop(JobList* list) {
  QueueWorkers& own = *list->entry->own;
  std::unique_lock<std::mutex> hold(own.mutex);
  for (;;) {
    own.wake.wait(hold, [&] { return own.stop || HasUntakenJobs(*list); });
    if (own.stop) return;
    hold.unlock();
    std::int64_t index = 0;
    while (TakeJob(*list, index)) RunJob(*list, index, false);
    hold.lock();
  }
}

void WakeQueueWorkers(JobList* list) {
  QueueWorkers& own = *list->entry->own;
  {
    std::lock_guard<std::mutex> hold(own.mutex);
    while (static_cast<std::int64_t>(own.threads.size()) < own.count) own.threads.emplace_back(QueueWorkerLoop, list);
  }
  own.wake.notify_all();
}

// Wait on a queue: the untaken jobs run here, then every job published so far
// must be done. Recounted each round, so two threads waiting on one queue
// both finish (each waits for the other's jobs too).
void WaitQueue(JobList& list) {
  std::int64_t index = 0;
  while (TakeJob(list, index)) RunJob(list, index, true);
  for (;;) {
    Lock(list);
    const bool done = list.done.load(std::memory_order_acquire) >= JobsUpTo(list, list.publishedEnd);
    if (done) {
      list.begin = list.publishedEnd;
      list.done.store(0, std::memory_order_relaxed);
    }
    Unlock(list);
    if (done) return;
    while (TakeJob(list, index)) RunJob(list, index, true);
    SwitchToThread();
  }
}

JobList* ConstructQueue(JobList* memory, std::int64_t workers, std::int64_t slots, QueueKind kind) {
  auto entry = std::make_unique<JobEntry>();
  entry->slots = std::max<std::int64_t>(slots, 1);
  entry->storage = std::make_unique<Job[]>(static_cast<size_t>(entry->slots));
  entry->added = std::make_unique<QueueJob*[]>(static_cast<size_t>(entry->slots));
  entry->own = std::make_unique<QueueWorkers>();
  entry->own->count = std::clamp<std::int64_t>(workers, 0, 64);
  entry->kind = kind;
  JobList& list = *memory;
  list.entry = entry.get();
  list.capacity = entry->slots;
  list.jobs = entry->storage.get();
  list.mayWake = 1;
  list.callerRuns = 1;
  list.workers = workers;
  list.lock = &entry->lock;
  entry->lock.vtable = kJobLockVtable;
  InitializeSRWLock(&entry->lock.lock);
  entry->lock.list = &list;
  std::lock_guard<std::mutex> hold(g_queuesMutex);
  g_queues.push_back(std::move(entry));
  return &list;
}

// The stand-in's own queues: through the constructor's site, as the game builds them.
JobList* BuildQueue(std::int64_t workers, std::int64_t slots, QueueKind kind) {
  void* memory = _aligned_malloc(104, 16);
  std::memset(memory, 0, 104);
  g_nextKind = kind;
  JobList* queue = game_JobQueueConstruct(memory, workers, slots);
  g_nextKind = QueueKind::kBuilt;
  return queue;
}

// Adds `jobs` jobs, kicks, waits, and checks that each ran exactly once.
void RunQueueJobs(JobList* queue, int jobs) {
  QueueJob batch[16];
  const int n = std::min(jobs, 16);
  for (int i = 0; i < n; ++i) game_JobAdd(queue, &batch[i], false);
  game_JobKick(queue);
  game_JobWait(queue);
  for (int i = 0; i < n; ++i)
    if (batch[i].runs.load(std::memory_order_acquire) != 1) Count(g_queueFaults);
}

std::uint64_t SumJobs(QueueKind kind, bool offMain) {
  std::lock_guard<std::mutex> hold(g_queuesMutex);
  std::uint64_t sum = 0;
  for (const auto& queue : g_queues)
    if (queue->kind == kind) sum += (offMain ? queue->jobsOffMain : queue->jobsAdded).load();
  return sum;
}

}  // namespace

JobList* CreateEngineJobQueue(const Options& options) {
  if (options.secondQueue) g_secondQueue = BuildQueue(options.engineQueueWorkers, options.engineQueueSlots, QueueKind::kSecond);
  return BuildQueue(options.engineQueueWorkers, options.engineQueueSlots, QueueKind::kEngine);
}

void RunEngineQueueJobs(JobList* engineQueue, bool render) {
  const Options& options = CurrentRun().options;
  if (options.engineQueueJobs <= 0 || engineQueue == nullptr) return;
  RunQueueJobs(engineQueue, render ? options.engineQueueJobs + 1 : options.engineQueueJobs);
  if (render && g_secondQueue) RunQueueJobs(g_secondQueue, options.engineQueueJobs);
}

void PrintQueueSummary() {
  std::int64_t builtWorkers = -1;
  {
    std::lock_guard<std::mutex> hold(g_queuesMutex);
    for (const auto& queue : g_queues)
      if (queue->kind == QueueKind::kBuilt) builtWorkers = queue->own->count;
  }
  std::printf(
      "standin: queue_jobs_engine=%llu queue_jobs_engine_off_main=%llu queue_jobs_second=%llu queue_jobs_built=%llu "
      "queue_built_workers=%lld queue_faults=%llu\n",
      static_cast<unsigned long long>(SumJobs(QueueKind::kEngine, false)),
      static_cast<unsigned long long>(SumJobs(QueueKind::kEngine, true)),
      static_cast<unsigned long long>(SumJobs(QueueKind::kSecond, false)),
      static_cast<unsigned long long>(SumJobs(QueueKind::kBuilt, false)), static_cast<long long>(builtWorkers),
      static_cast<unsigned long long>(g_queueFaults.load()));
  std::fflush(stdout);
}

void RunTickJobs() {
  const Options& options = CurrentRun().options;
  if (options.jobKicks.empty()) return;
  if (g_entries.empty()) CreateEntries(options);
  for (const auto& entry : g_entries)
    if (!entry->onWorker) RunEntry(*entry);
  if (g_anyOnWorker) {
    g_issuerHanded.fetch_add(1);
    SetEvent(g_issuerWake);
  }
}

void StopJobQueue() {
  if (g_issuer.joinable()) {
    g_issuerStop.store(true);
    SetEvent(g_issuerWake);
    g_issuer.join();
  }
  {
    std::lock_guard<std::mutex> hold(g_queueMutex);
    g_stopWorkers = true;
  }
  g_queueWake.notify_all();
  for (std::thread& worker : g_workers) worker.join();
  g_workers.clear();
  std::lock_guard<std::mutex> hold(g_queuesMutex);
  for (const auto& queue : g_queues) {
    QueueWorkers& own = *queue->own;
    {
      std::lock_guard<std::mutex> stop(own.mutex);
      own.stop = true;
    }
    own.wake.notify_all();
    for (std::thread& worker : own.threads) worker.join();
    own.threads.clear();
  }
}

JobBenchTimes TimeJobPairs(std::int64_t pairs) {
  // Many short rounds, the two loops taking turns: the best round of each
  // misses the other processes' bursts, and both see the same machine.
  constexpr int kRounds = 20;
  const std::int64_t perRound = pairs / kRounds;
  if (perRound <= 0) return {};
  // Two jobs the caller runs itself: Kick only publishes, no worker wakes.
  static const std::unique_ptr<JobEntry> entry = MakeEntry(FindCaller("Other"), 2, false, false, true, 0, 64);
  JobList* list = &entry->list;
  const auto time = [&](auto&& pair) {
    const std::int64_t start = NowMicros();
    for (std::int64_t i = 0; i < perRound; ++i) {
      FillList(*entry);
      pair();
    }
    return static_cast<double>(NowMicros() - start) * 1000.0 / static_cast<double>(perRound);
  };
  JobBenchTimes best{1e30, 1e30};
  for (int round = 0; round < kRounds; ++round) {
    best.sites = std::min(best.sites, time([list] { JobsFromElsewhere(list); }));
    best.bodies = std::min(best.bodies, time([list] {
      game_JobKickAt(list->lock, list, list->mayWake);
      game_JobWaitAt(&list->taken, list);
    }));
  }
  return best;
}

QueueBenchTimes TimeQueueCalls(std::int64_t calls) {
  constexpr int kRounds = 20;
  const std::int64_t perRound = calls / kRounds;
  if (perRound <= 0) return {};
  alignas(16) static std::uint8_t queue[104];
  static OcclusionQuery query{};
  query.fetched = 1;
  const auto time = [&](auto&& call) {
    const std::int64_t start = NowMicros();
    for (std::int64_t i = 0; i < perRound; ++i) call();
    return static_cast<double>(NowMicros() - start) * 1000.0 / static_cast<double>(perRound);
  };
  QueueBenchTimes best{1e30, 1e30};
  for (int round = 0; round < kRounds; ++round) {
    best.addJob = std::min(best.addJob, time([] { game_JobAdd(reinterpret_cast<JobList*>(queue), nullptr, false); }));
    best.fetchResults = std::min(best.fetchResults, time([] { game_OcclusionFetchResults(&query); }));
  }
  return best;
}

void PrintQueueBench(std::int64_t calls, const QueueBenchTimes& base, const QueueBenchTimes& hooked) {
  std::printf(
      "queue_bench: calls=%lld add_base_ns=%.2f add_hooked_ns=%.2f add_ratio=%.3f fetch_base_ns=%.2f "
      "fetch_hooked_ns=%.2f fetch_ratio=%.3f\n",
      static_cast<long long>(calls), base.addJob, hooked.addJob, base.addJob > 0 ? hooked.addJob / base.addJob : 0.0,
      base.fetchResults, hooked.fetchResults,
      base.fetchResults > 0 ? hooked.fetchResults / base.fetchResults : 0.0);
  std::fflush(stdout);
}

void PrintJobBench(std::int64_t pairs, const JobBenchTimes& base, const JobBenchTimes& hooked) {
  // What the hooks add: the sites' time over their bodies' after the run,
  // less the same difference before the plugins loaded.
  const double added = (hooked.sites - hooked.bodies) - (base.sites - base.bodies);
  std::printf(
      "job_bench: pairs=%lld base_ns=%.2f hooked_ns=%.2f bodies_before_ns=%.2f bodies_after_ns=%.2f "
      "added_ns_per_pair=%.2f ratio=%.3f\n",
      static_cast<long long>(pairs), base.sites, hooked.sites, base.bodies, hooked.bodies, added,
      base.sites > 0 ? (base.sites + added) / base.sites : 0.0);
  std::fflush(stdout);
}

void PrintJobSummary() {
  const auto n = [](const std::atomic<std::uint64_t>& counter) {
    return static_cast<unsigned long long>(counter.load());
  };
  const Tallies& t = g_tallies;
  std::printf(
      "standin: job_kicks=%llu job_kick_calls=%llu job_waits=%llu jobs_added=%llu jobs_run=%llu jobs_by_workers=%llu "
      "jobs_by_waiters=%llu job_faults=%llu job_stalls=%llu job_locks=%llu",
      n(t.kicks), n(t.kickCalls), n(t.waits), n(t.added), n(t.run), n(t.byWorkers), n(t.byWaiters), n(t.faults),
      n(t.stalls), n(t.locks));
  for (int site = 0; site < kSites; ++site)
    std::printf(" job_kicks_%s=%llu jobs_%s=%llu", kSiteNames[site], n(t.siteKicks[site]), kSiteNames[site],
                n(t.siteJobs[site]));
  std::printf("\n");
  std::fflush(stdout);
}

}  // namespace standin

using namespace standin;

// Kick after its first instructions (RVA 0x4AD2A0): the list's end published
// under its lock, then the workers woken, unless the list's first flag is
// clear (its branch comes here with wake 0).
extern "C" void game_JobKickAt(JobLock* lock, JobList* list, int wake) {
  if (!list->entry->own) Count(g_tallies.kickCalls);
  if (lock != list->lock) CountBadArguments();
  Lock(*list);
  list->publishedEnd = list->end;
  Unlock(*list);
  if (wake) WakeWorkers(list);
}

// The constructor after its prologue (RVA 0x4ACDC0).
extern "C" JobList* game_JobQueueConstructAt(void* queue, std::int64_t workers, std::int64_t slots) {
  return ConstructQueue(static_cast<JobList*>(queue), workers, slots, g_nextKind);
}

// AddJob after its first instructions (RVA 0x4AD440), with the queue's end:
// the job into that slot under the queue's lock; a full ring drops it (its
// caller finds it never ran).
extern "C" void game_JobAddAt(JobList* queue, void* job, int kick, std::int64_t end) {
  JobEntry* entry = queue->entry;
  if (entry == nullptr || !entry->added) return CountBadArguments();
  Lock(*queue);
  if (end != queue->end) CountBadArguments();
  const std::int64_t next = Next(*queue, queue->end);
  const bool full = next == queue->begin;
  if (!full) {
    entry->added[queue->end] = static_cast<QueueJob*>(job);
    queue->jobs[queue->end].stamp.store(1, std::memory_order_relaxed);
    queue->end = next;
  }
  Unlock(*queue);
  if (full) return Count(g_queueFaults);
  Count(entry->jobsAdded);
  if (!OnMainThread()) Count(entry->jobsOffMain);
  if (kick) game_JobKick(queue);
}

// Wait after its first instructions (RVA 0x4AD4E0), with the list's take
// index: the untaken jobs run here (when the list lets its caller run them),
// then it waits for the batch to be done and moves the list's begin past it.
extern "C" void game_JobWaitAt(std::int64_t* taken, JobList* list) {
  if (taken != &list->taken) CountBadArguments();
  if (list->entry->own) return WaitQueue(*list);
  Count(g_tallies.waits);
  Lock(*list);
  const std::int64_t batch = JobsUpTo(*list, list->publishedEnd);
  Unlock(*list);
  std::int64_t index = 0;
  if (list->callerRuns)
    while (TakeJob(*list, index)) RunJob(*list, index, true);
  std::int64_t since = NowMicros();
  while (list->done.load(std::memory_order_acquire) < batch) {
    if (NowMicros() - since > 2000000) {
      Count(g_tallies.stalls);
      while (TakeJob(*list, index)) RunJob(*list, index, true);
      since = NowMicros();
    }
    SwitchToThread();
  }
  Lock(*list);
  list->begin = list->publishedEnd;
  list->done.store(0, std::memory_order_relaxed);
  Unlock(*list);
}

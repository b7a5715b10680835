// The process's worker threads. They are started on first use and then kept,
// parked on a condition variable, for the rest of the process: starting a
// thread costs a stack mapping, and ending one gives the stack back with
// madvise and munmap, each a TLB shootdown on every core the process ran
// on. For a 64 MB read that takes a few milliseconds, starting and ending
// fifteen threads per read cost as much as the read itself.
//
// Threads are started as a tree (each new thread starts up to two more
// before it works), so the caller starts one thread and goes to work, and
// the last helper runs after log2(n) thread starts rather than n.
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "gv/platform/worker_threads.h"

namespace gv::platform {

struct WorkerCrew {
  void* pool;  // the pool that serves it
  void (*body)(void*);
  void* context;
  unsigned wanted;        // helpers still to join
  unsigned running = 0;   // helpers inside body
};

namespace {

// More would only queue on the cores; workerThreads() caps at this too.
constexpr unsigned kMostThreads = 256;

class WorkerPool {
 public:
  WorkerCrew* hire(unsigned helpers, void (*body)(void*), void* context) {
    auto* crew = new WorkerCrew{this, body, context, helpers};
    unsigned start = 0;
    unsigned wake = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      open_.push_back(crew);
      wanted_ += helpers;
      const unsigned free = idle_ + starting_;
      if (wanted_ > free) start = std::min(wanted_ - free, kMostThreads - std::min(kMostThreads, threads_));
      threads_ += start;
      starting_ += start;
      wake = std::min(helpers, idle_);
    }
    for (unsigned i = 0; i < wake; ++i) work_.notify_one();
    startThreads(start);
    return crew;
  }

  void release(WorkerCrew* crew) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (crew->wanted > 0) {
      wanted_ -= crew->wanted;
      crew->wanted = 0;
      open_.erase(std::remove(open_.begin(), open_.end(), crew), open_.end());
    }
    done_.wait(lock, [&] { return crew->running == 0; });
    lock.unlock();
    delete crew;
  }

 private:
  struct Start {
    WorkerPool* pool;
    unsigned more;  // threads this one starts before it works
  };

  // Starts count threads: one here, which starts the rest below it.
  void startThreads(unsigned count) {
    if (count == 0) return;
    auto* start = new Start{this, count - 1};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    // A worker takes no signal sent to the process: a handler (gv's SIGTERM
    // clean-up, say) then runs on a thread of the program, which holds
    // signals back while it makes a temporary or renames a set. A worker
    // that did not would run it in such a window, leaving a temporary that
    // the table of live ones does not list yet, or a set half renamed. The
    // new thread inherits the mask; faults stay deliverable.
    sigset_t asynchronous, previous;
    sigfillset(&asynchronous);
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS}) sigdelset(&asynchronous, fault);
    pthread_sigmask(SIG_BLOCK, &asynchronous, &previous);
    pthread_t thread;
    const bool started = pthread_create(&thread, &attributes, &WorkerPool::threadMain, start) == 0;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    pthread_attr_destroy(&attributes);
    if (!started) {
      // The caller and the helpers there are do the work.
      delete start;
      std::lock_guard<std::mutex> lock(mutex_);
      threads_ -= count;
      starting_ -= count;
    }
  }

  static void* threadMain(void* argument) {
    auto* start = static_cast<Start*>(argument);
    WorkerPool* pool = start->pool;
    const unsigned more = start->more;
    delete start;
    pool->startThreads(more / 2);
    pool->startThreads(more - more / 2);
    pool->serve();
    return nullptr;
  }

  void serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    --starting_;
    for (;;) {
      ++idle_;
      work_.wait(lock, [&] { return !open_.empty(); });
      --idle_;
      WorkerCrew* crew = open_.front();
      --wanted_;
      if (--crew->wanted == 0) open_.pop_front();
      ++crew->running;
      lock.unlock();
      crew->body(crew->context);
      lock.lock();
      if (--crew->running == 0) done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  std::deque<WorkerCrew*> open_;  // crews that still want helpers
  unsigned wanted_ = 0;           // helpers those crews want in all
  unsigned threads_ = 0;          // threads started or starting
  unsigned starting_ = 0;         // of them not yet serving
  unsigned idle_ = 0;             // of them waiting for work
};

std::mutex gPoolMutex;
WorkerPool* gPool = nullptr;

// A child of fork has none of the parent's threads: it starts a pool of its
// own. The parent's pool (its mutex perhaps held by a thread that is gone)
// is left untouched, not freed.
void lockPoolForFork() { gPoolMutex.lock(); }
void unlockPoolInParent() { gPoolMutex.unlock(); }
void forgetPoolInChild() {
  gPool = nullptr;
  gPoolMutex.unlock();
}

WorkerPool& pool() {
  std::lock_guard<std::mutex> lock(gPoolMutex);
  if (!gPool) {
    static const bool registered =
        pthread_atfork(&lockPoolForFork, &unlockPoolInParent, &forgetPoolInChild) == 0;
    (void)registered;
    // Never destroyed: parked threads wait on it until the process ends.
    gPool = new WorkerPool;
  }
  return *gPool;
}

}  // namespace

WorkerCrew* hireWorkers(unsigned helpers, void (*body)(void*), void* context) noexcept {
  if (helpers == 0) return nullptr;
  try {
    return pool().hire(std::min(helpers, kMostThreads), body, context);
  } catch (...) {
    return nullptr;  // no helpers: the caller does the work alone
  }
}

void releaseWorkers(WorkerCrew* crew) noexcept {
  if (crew) static_cast<WorkerPool*>(crew->pool)->release(crew);
}

}  // namespace gv::platform

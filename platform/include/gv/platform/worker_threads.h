// Work spread over threads for one operation (a grid read or write, a scan
// of cells): how many threads to use, one per core the process may run on
// or $GV_THREADS (1 turns the threads off), and a run of chunks on them. Workers never call a
// client: progress and every callback stay on the calling thread. The
// threads are the process's own, started on first use and kept parked
// between operations (src/worker_pool.cpp).
#pragma once

#include <sched.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <thread>

#include "gv/platform/types.h"

namespace gv::platform {

// Helpers from the worker pool that run body(context) beside the caller.
struct WorkerCrew;
// Up to `helpers` parked threads (started when there are too few) each call
// body(context) once; body must not throw. nullptr when there are none.
GV_PLATFORM_API WorkerCrew* hireWorkers(unsigned helpers, void (*body)(void*), void* context) noexcept;
// Returns once no helper of the crew is inside body; helpers that have not
// begun by then never will. Null does nothing.
GV_PLATFORM_API void releaseWorkers(WorkerCrew* crew) noexcept;

inline unsigned workerThreads() {
  if (const char* text = std::getenv("GV_THREADS"); text && *text) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (end != text && *end == '\0' && n >= 1) return static_cast<unsigned>(n > 256 ? 256 : n);
  }
  // The cores this process may run on (taskset, a container's cpuset), not
  // all the machine has: threads beyond them only take turns.
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    const int cores = CPU_COUNT(&allowed);
    if (cores >= 1) return static_cast<unsigned>(cores > 256 ? 256 : cores);
  }
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : (cores > 256 ? 256 : cores);
}

enum class ChunkRun { done, failed, stopped };

// Runs work(c) for every chunk c of [0, chunks) on up to `threads` threads,
// the calling thread one of them, each taking the next chunk nobody has
// taken. After each chunk of its own the calling thread calls between() (to
// report progress, say): false there stops the run, as false from work()
// does (a failure); chunks not begun by then are skipped. A thread that
// cannot be started leaves its share to the others. work must not throw.
template <typename Work, typename Between>
ChunkRun runChunks(unsigned threads, std::size_t chunks, Work work, Between between) {
  struct Run {
    Work& work;
    std::size_t chunks;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::atomic<bool> stopped{false};
    bool take() {
      if (failed.load(std::memory_order_relaxed) || stopped.load(std::memory_order_relaxed)) return false;
      const std::size_t c = next.fetch_add(1, std::memory_order_relaxed);
      if (c >= chunks) return false;
      if (!work(c)) failed = true;
      return true;
    }
  } run{work, chunks};
  const std::size_t helpers = (threads < chunks ? threads : chunks) - (threads > 0 && chunks > 0 ? 1 : 0);
  WorkerCrew* crew = helpers == 0 ? nullptr
                                  : hireWorkers(static_cast<unsigned>(helpers), [](void* r) {
                                      while (static_cast<Run*>(r)->take()) {
                                      }
                                    }, &run);
  while (run.take()) {
    if (!run.failed.load() && !between()) run.stopped = true;
  }
  releaseWorkers(crew);
  if (run.failed.load()) return ChunkRun::failed;
  return run.stopped.load() ? ChunkRun::stopped : ChunkRun::done;
}

}  // namespace gv::platform

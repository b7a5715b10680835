// Work spread over threads for one operation (a grid read or write, a scan
// of cells): how many threads to use, one per core or $GV_THREADS (1 turns
// the threads off), and a run of chunks on them. Workers never call a
// client: progress and every callback stay on the calling thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <exception>
#include <thread>
#include <vector>

namespace gv::platform {

inline unsigned workerThreads() {
  if (const char* text = std::getenv("GV_THREADS"); text && *text) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (end != text && *end == '\0' && n >= 1) return static_cast<unsigned>(n > 256 ? 256 : n);
  }
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : cores;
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
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::atomic<bool> stopped{false};
  const auto take = [&]() -> bool {
    if (failed.load(std::memory_order_relaxed) || stopped.load(std::memory_order_relaxed)) return false;
    const std::size_t c = next.fetch_add(1, std::memory_order_relaxed);
    if (c >= chunks) return false;
    if (!work(c)) failed = true;
    return true;
  };
  std::vector<std::thread> workers;
  try {
    for (unsigned t = 1; t < threads && t < chunks; ++t)
      workers.emplace_back([&] {
        while (take()) {
        }
      });
  } catch (const std::exception&) {
  }
  while (take()) {
    if (!failed.load() && !between()) stopped = true;
  }
  for (std::thread& w : workers) w.join();
  if (failed.load()) return ChunkRun::failed;
  return stopped.load() ? ChunkRun::stopped : ChunkRun::done;
}

}  // namespace gv::platform

// Passes over a fresh in-memory cell block that memory, not arithmetic,
// bounds: reading a binary grid into it, filling it with one value. The
// first touch of each page zeroes it, which on this kind of machine costs
// more than the pass itself, so large blocks are worked on a few worker
// threads, one huge page at a time (large blocks start on one).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "gv/platform/worker_threads.h"

namespace gv::raster::detail {

// One thread per 8 MB of cells or part of it, at least two, from two huge
// pages on: eight for a 64 MB grid. Fifteen only wait for cores on a busy
// machine, and the pass waits for the last of them (64 MB under a load
// above the cores: a median of 23-27 ms on four threads, 34-39 ms on
// fifteen); eight against four (4000 x 4000 floats, gv info, 60 runs each,
// alternating): fastest 9.7 against 11.6 ms at a load of 3, 13.6 against
// 19.3 ms beside fourteen busy loops, medians alike.
inline constexpr std::size_t kMemoryPassChunkBytes = std::size_t{2} << 20;
inline constexpr std::int64_t kMemoryPassThreadedBytes = 2 * static_cast<std::int64_t>(kMemoryPassChunkBytes);
inline constexpr std::int64_t kMemoryPassBytesPerThread = std::int64_t{8} << 20;

inline unsigned memoryPassThreads(std::int64_t bytes) {
  if (bytes < kMemoryPassThreadedBytes) return 1;
  const std::int64_t wanted = std::max<std::int64_t>(2, (bytes + kMemoryPassBytesPerThread - 1) / kMemoryPassBytesPerThread);
  return static_cast<unsigned>(std::min<std::int64_t>(gv::platform::workerThreads(), wanted));
}

// std::fill(cells, cells + count, value), by huge pages on the threads.
template <typename T>
void fillCells(T* cells, std::size_t count, T value) {
  const std::size_t bytes = count * sizeof(T);
  const unsigned threads = memoryPassThreads(static_cast<std::int64_t>(bytes));
  if (threads <= 1) {
    std::fill(cells, cells + count, value);
    return;
  }
  constexpr std::size_t kChunkCells = kMemoryPassChunkBytes / sizeof(T);
  const std::size_t chunks = (count + kChunkCells - 1) / kChunkCells;
  gv::platform::runChunks(
      threads, chunks,
      [&](std::size_t c) {
        const std::size_t first = c * kChunkCells;
        std::fill(cells + first, cells + std::min(count, first + kChunkCells), value);
        return true;
      },
      [] { return true; });
}

}  // namespace gv::raster::detail

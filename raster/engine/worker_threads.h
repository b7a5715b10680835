// How many threads the grid formats may use for one read or write: one per
// core, or $GV_THREADS (1 turns the threads off). Workers never call the
// client: progress and every callback stay on the calling thread.
#pragma once

#include <cstdlib>
#include <thread>

namespace gv::raster::detail {

inline unsigned workerThreads() {
  if (const char* text = std::getenv("GV_THREADS"); text && *text) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (end != text && *end == '\0' && n >= 1) return static_cast<unsigned>(n > 256 ? 256 : n);
  }
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : cores;
}

}  // namespace gv::raster::detail

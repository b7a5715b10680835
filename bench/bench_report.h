// What every grid benchmark reports and how it is timed: bytes per second
// over the file that was read or written, cells per second, wall-clock time,
// and the fastest repetition beside the median (the machine is shared, and
// other work only ever adds time).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "dem_files.h"

namespace gv::bench {

inline void reportThroughput(benchmark::State& state, std::int64_t bytesPerIteration) {
  state.SetBytesProcessed(state.iterations() * bytesPerIteration);
  state.SetItemsProcessed(state.iterations() * kDemCells);
}

inline void gridBenchmark(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics(
      "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

}  // namespace gv::bench

// What every grid benchmark reports: bytes per second over the file that was
// read or written, and cells per second.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

#include "dem_files.h"

namespace gv::bench {

inline void reportThroughput(benchmark::State& state, std::int64_t bytesPerIteration) {
  state.SetBytesProcessed(state.iterations() * bytesPerIteration);
  state.SetItemsProcessed(state.iterations() * kDemCells);
}

}  // namespace gv::bench

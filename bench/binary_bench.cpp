// Binary grid reading into memory and writing from memory, 4000 x 4000 float
// cells (64 MB).
#include <benchmark/benchmark.h>

#include "bench_report.h"
#include "dem_files.h"
#include "gv/raster/typed_grid.h"

namespace gv::bench {
namespace {

using raster::fGrid;

// The grid lives for one iteration, so no cells are carried over from one read to the next and its
// release is timed too.
void BinaryRead(benchmark::State& state) {
  const DemFiles& files = demFiles();
  for (auto _ : state) {
    fGrid grid;
    if (!grid.open(files.binary.c_str(), true, raster::BINARY_GRID)) {
      state.SkipWithError("cannot read dem.bgd");
      break;
    }
    // Makes the array pointer count as used, so the compiler cannot drop the read as having no
    // effect.
    benchmark::DoNotOptimize(grid.getArrayPtr());
  }
  reportThroughput(state, fileSize(files.binary));
}

// Loading happens before the timed loop. The target has a name of its own, so the dem.bgd that
// other benchmarks read is not overwritten.
void BinaryWrite(benchmark::State& state) {
  const DemFiles& files = demFiles();
  fGrid grid;
  if (!grid.open(files.binary.c_str(), true, raster::BINARY_GRID)) {
    state.SkipWithError("cannot read dem.bgd");
    return;
  }
  const std::string target = files.directory + "/written.bgd";
  for (auto _ : state) {
    if (!grid.save(target.c_str(), raster::BINARY_GRID)) {
      state.SkipWithError("cannot write written.bgd");
      break;
    }
  }
  reportThroughput(state, fileSize(target));
}

BENCHMARK(BinaryRead)->Apply(gridBenchmark);
BENCHMARK(BinaryWrite)->Apply(gridBenchmark);

}  // namespace
}  // namespace gv::bench

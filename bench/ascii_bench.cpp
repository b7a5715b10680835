// ASCII grid reading and writing of the 4000 x 4000 float grid, in memory.
#include <benchmark/benchmark.h>

#include "bench_report.h"
#include "dem_files.h"
#include "gv/raster/typed_grid.h"

namespace gv::bench {
namespace {

using raster::fGrid;

// Each iteration opens a fresh grid, so its construction and destruction are timed along with the
// parsing.
void AsciiRead(benchmark::State& state) {
  const DemFiles& files = demFiles();
  for (auto _ : state) {
    fGrid grid;
    if (!grid.open(files.ascii.c_str(), true, raster::ASCII_GRID)) {
      state.SkipWithError("cannot read dem.asc");
      // SkipWithError only marks the run as failed; the loop has to be left by hand.
      break;
    }
    benchmark::DoNotOptimize(grid.getArrayPtr());
  }
  reportThroughput(state, fileSize(files.ascii));
}

// The cells come from the binary file, once and before the loop, so only save() is timed. Each
// iteration writes to the same path, and its size is taken after the loop for the throughput.
void AsciiWrite(benchmark::State& state) {
  const DemFiles& files = demFiles();
  fGrid grid;
  if (!grid.open(files.binary.c_str(), true, raster::BINARY_GRID)) {
    state.SkipWithError("cannot read dem.bgd");
    return;
  }
  const std::string target = files.directory + "/written.asc";
  for (auto _ : state) {
    if (!grid.save(target.c_str(), raster::ASCII_GRID)) {
      state.SkipWithError("cannot write written.asc");
      break;
    }
  }
  reportThroughput(state, fileSize(target));
}

BENCHMARK(AsciiRead)->Apply(gridBenchmark);
BENCHMARK(AsciiWrite)->Apply(gridBenchmark);

}  // namespace
}  // namespace gv::bench

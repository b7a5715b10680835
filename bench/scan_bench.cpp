// Row-by-row scan with neighbourhood access: every cell reads itself and its
// eight neighbours (rows above, own row, row below, each left to right)
// through the engine's cell access, as terrain filters do. The same scan
// runs on the grid in memory and disk-based (three-row window), once through
// operator() and once through getValue().
#include <benchmark/benchmark.h>

#include "bench_report.h"
#include "dem_files.h"
#include "gv/raster/typed_grid.h"

namespace gv::bench {
namespace {

using raster::fGrid;

enum class Access { call, getValue };

template <Access access>
float cellAt(fGrid& grid, int column, int row) {
  if constexpr (access == Access::call) {
    return grid(column, row);
  } else {
    return grid.getValue(column, row);
  }
}

// Sum over the grid of each cell's height above the mean of its valid
// neighbours (a topographic position index), so no read can be skipped.
template <Access access>
double topographicPosition(fGrid& grid, float nodata) {
  double total = 0.0;
  for (int r = 0; r < kDemRows; ++r) {
    for (int c = 0; c < kDemColumns; ++c) {
      const float centre = cellAt<access>(grid, c, r);
      double sum = 0.0;
      int valid = 0;
      for (int dr = -1; dr <= 1; ++dr) {
        for (int dc = -1; dc <= 1; ++dc) {
          if (dr == 0 && dc == 0) continue;
          const float v = cellAt<access>(grid, c + dc, r + dr);
          if (v != nodata) {
            sum += v;
            ++valid;
          }
        }
      }
      if (centre != nodata && valid > 0) total += centre - sum / valid;
    }
  }
  return total;
}

template <Access access>
void scan(benchmark::State& state, bool inRam) {
  const DemFiles& files = demFiles();
  fGrid grid;
  if (!grid.open(files.binary.c_str(), inRam, raster::BINARY_GRID)) {
    state.SkipWithError("cannot open dem.bgd");
    return;
  }
  const float nodata = grid.getHeader().getNodataValue();
  for (auto _ : state) {
    benchmark::DoNotOptimize(topographicPosition<access>(grid, nodata));
  }
  grid.LastErrorCode();  // getValue recorded the reads outside the grid
  reportThroughput(state, kDemCells * static_cast<std::int64_t>(sizeof(float)));
}

void ScanInMemory(benchmark::State& state) { scan<Access::call>(state, true); }
void ScanDisk(benchmark::State& state) { scan<Access::call>(state, false); }
void ScanInMemoryGetValue(benchmark::State& state) { scan<Access::getValue>(state, true); }
void ScanDiskGetValue(benchmark::State& state) { scan<Access::getValue>(state, false); }

BENCHMARK(ScanInMemory)->Apply(gridBenchmark);
BENCHMARK(ScanDisk)->Apply(gridBenchmark);
BENCHMARK(ScanInMemoryGetValue)->Apply(gridBenchmark);
BENCHMARK(ScanDiskGetValue)->Apply(gridBenchmark);

}  // namespace
}  // namespace gv::bench

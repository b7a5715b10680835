// Opening an SDTS DEM transfer of 1087 x 1391 cells (the size of a 10 m
// 7.5-minute quadrangle) into memory: the header from the descriptive
// modules, every cell through the ISO 8211 reader, then the void filling.
// The transfers are written once per run into a temporary directory with
// the tests' ISO 8211 writer: 16-bit integer cells (3 MB cell module) and
// float cells (6 MB), each with a few voids and a no-data border.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "../tests/raster/sdts_test_transfer.h"
#include "gv/raster/typed_grid.h"

namespace {

constexpr long kColumns = 1087, kRows = 1391;

struct Transfers {
  std::string directory, integers, floats;
  ~Transfers() {
    std::error_code ignored;
    if (!directory.empty()) std::filesystem::remove_all(directory, ignored);
  }
};

void writeOne(const std::string& dir, bool floats) {
  gv::test::DemTransfer t;
  t.columns = kColumns;
  t.rows = kRows;
  t.floatCells = floats;
  t.xResolution = t.yResolution = floats ? "10.0" : "30.0";
  t.cells.assign(kRows, std::vector<double>(kColumns));
  for (long r = 0; r < kRows; ++r) {
    for (long c = 0; c < kColumns; ++c) {
      double v = 2100 + 120 * std::sin(r / 90.0) * std::cos(c / 70.0) + (r * 7 + c * 13) % 10 / 10.0;
      if (c < 3 || c >= kColumns - 3) v = -32766;  // the fill around the quadrangle
      if ((r * kColumns + c) % 9973 == 0) v = floats ? 3276.7 : 32767;  // voids
      t.cells[r][c] = v;
    }
  }
  gv::test::writeTransfer(dir, t);
}

const Transfers& transfers() {
  static Transfers t = [] {
    Transfers made;
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/gv-sdts-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    made.directory = pattern;
    std::filesystem::create_directory(pattern + "/int");
    std::filesystem::create_directory(pattern + "/float");
    writeOne(pattern + "/int", false);
    writeOne(pattern + "/float", true);
    made.integers = pattern + "/int/1234CEL0.DDF";
    made.floats = pattern + "/float/1234CEL0.DDF";
    return made;
  }();
  return t;
}

template <typename Grid>
void open(benchmark::State& state, const std::string& file) {
  for (auto _ : state) {
    Grid grid;
    if (!grid.open(file.c_str(), true, gv::raster::SDTS_GRID)) {
      state.SkipWithError("cannot open the transfer");
      break;
    }
    benchmark::DoNotOptimize(grid.getArrayPtr());
  }
  state.SetItemsProcessed(state.iterations() * kColumns * kRows);
}

void SdtsOpenIntegerCellsAsDouble(benchmark::State& s) { open<gv::raster::dGrid>(s, transfers().integers); }
void SdtsOpenIntegerCellsAsShort(benchmark::State& s) { open<gv::raster::sGrid>(s, transfers().integers); }
void SdtsOpenFloatCellsAsDouble(benchmark::State& s) { open<gv::raster::dGrid>(s, transfers().floats); }

BENCHMARK(SdtsOpenIntegerCellsAsDouble)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SdtsOpenIntegerCellsAsShort)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SdtsOpenFloatCellsAsDouble)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

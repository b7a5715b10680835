// Runs of cells written at once (setRowValues, the row companion's
// PutRowValues) against setValue cell after cell, which stays the
// reference: the same cells bit for bit and the same statistics, wherever
// no-data, NaN, signed zeros and overwritten extremes fall.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "gv/raster/typed_grid.h"

namespace gv::raster {
namespace {

constexpr int kColumns = 70;
constexpr int kRows = 60;
constexpr int kWrittenRows = 50;  // rows 5 .. 54
constexpr double kNodata = -9999;

template <typename V>
bool sameBits(V a, V b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

template <typename Grid>
void createInMemory(Grid& grid, typename Grid::cell_type initial) {
  typename Grid::header_type header;
  header.setNumberCols(kColumns);
  header.setNumberRows(kRows);
  header.setNodataValue(static_cast<typename Grid::cell_type>(kNodata));
  ASSERT_TRUE(grid.initialize("", header, initial, true, ASCII_GRID));
}

// Writes values into the written rows of two grids, one a run of 35 cells
// at a time by setRowValues, one by setValue cell after cell (an earlier
// write first, when given), then compares them.
template <typename Grid>
void expectSameAsCellByCell(const std::vector<double>& values, typename Grid::cell_type initial,
                            const std::vector<double>& before = {}) {
  using T = typename Grid::cell_type;
  Grid runs, reference, scratch;
  createInMemory(runs, initial);
  createInMemory(reference, initial);
  createInMemory(scratch, initial);
  // A double as a cell, by the library's own conversion (one cell written
  // into a scratch grid and read back).
  const auto cellOf = [&](double value) {
    scratch.setRowValues(0, 0, 1, &value);
    return scratch(0, 0);
  };
  const auto write = [&](const std::vector<double>& cells) {
    for (int r = 0; r < kWrittenRows; ++r) {
      for (int half = 0; half < 2; ++half)
        runs.setRowValues(5 + r, half * 35, 35, cells.data() + static_cast<std::size_t>(r) * kColumns + half * 35);
      for (int c = 0; c < kColumns; ++c)
        reference.setValue(c, 5 + r, cellOf(cells[static_cast<std::size_t>(r) * kColumns + c]));
    }
  };
  if (!before.empty()) write(before);
  write(values);
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      if (!sameBits(runs(c, r), reference(c, r))) {
        ADD_FAILURE() << "cell " << c << ", " << r;
        return;
      }
    }
  }
  const T maximum = reference.maximum();
  const T minimum = reference.minimum();
  EXPECT_TRUE(sameBits(runs.maximum(), maximum)) << runs.maximum() << " against " << maximum;
  EXPECT_TRUE(sameBits(runs.minimum(), minimum)) << runs.minimum() << " against " << minimum;
}

std::vector<double> cellsFrom(const std::function<double(std::size_t)>& value) {
  std::vector<double> cells(std::size_t{kWrittenRows} * kColumns);
  for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = value(i);
  return cells;
}

TEST(EngineRowWrites, RunsWriteWhatCellAfterCellWrites) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::size_t cells = std::size_t{kWrittenRows} * kColumns;
  const std::vector<double> heights = cellsFrom([](std::size_t i) { return 100 + std::sin(0.001 * i) * 50; });
  struct Case {
    const char* what;
    std::vector<double> values;
    double initial;
    std::vector<double> before;
  } cases[] = {
      {"heights over no-data", heights, kNodata, {}},
      {"heights over zeros", heights, 0, {}},
      {"no-data runs between heights",
       cellsFrom([&](std::size_t i) { return i / 400 % 2 ? kNodata : heights[i]; }), kNodata, {}},
      {"NaN first, heights after", cellsFrom([&](std::size_t i) { return i == 0 ? nan : heights[i]; }), kNodata, {}},
      {"NaN late", cellsFrom([&](std::size_t i) { return i == cells - 5 ? nan : heights[i]; }), kNodata, {}},
      {"signed zeros, -0 first",
       cellsFrom([](std::size_t i) { return i % 3 == 0 ? -0.0 : (i % 3 == 1 ? 0.0 : -1.0); }), kNodata, {}},
      {"the extremes overwritten by smaller values", cellsFrom([](std::size_t i) { return 0.5 + i % 7; }), kNodata,
       cellsFrom([](std::size_t i) { return i == 1234 ? 1e6 : (i == 3000 ? -1e6 : 1.0); })},
      {"only no-data", std::vector<double>(cells, kNodata), kNodata, {}},
      {"truncated and saturated values", cellsFrom([](std::size_t i) { return (i % 11) * 1e4 - 5.5e4; }), kNodata, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expectSameAsCellByCell<fGrid>(c.values, static_cast<float>(c.initial), c.before);
    expectSameAsCellByCell<dGrid>(c.values, c.initial, c.before);
    expectSameAsCellByCell<sGrid>(c.values, static_cast<std::int16_t>(c.initial), c.before);
    expectSameAsCellByCell<lGrid>(c.values, static_cast<std::int32_t>(c.initial), c.before);
  }
}

TEST(EngineRowWrites, CellsOutsideTheGridRecordAsSetValue) {
  fGrid grid;
  createInMemory(grid, 0.0f);
  const std::vector<double> values(10, 2.5);
  grid.setRowValues(3, kColumns - 5, 10, values.data());  // five cells lie outside
  EXPECT_EQ(grid.LastErrorCode(), 1);
  EXPECT_EQ(grid(kColumns - 1, 3), 2.5f);
  EXPECT_EQ(grid.maximum(), 2.5f);
  grid.setRowValues(kRows, 0, 1, values.data());
  EXPECT_EQ(grid.LastErrorCode(), 1);
}

}  // namespace
}  // namespace gv::raster

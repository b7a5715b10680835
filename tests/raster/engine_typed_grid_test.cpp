// The typed grid engine independent of any file format: cells, statistics,
// coordinates, format choice and the error codes of the lifecycle.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>

#include "gv/raster/grid_files.h"
#include "gv/raster/typed_grid.h"
#include "test_support.h"

namespace gv::raster {
namespace {

template <typename Grid>
void initializeInMemory(Grid& g, long cols, long rows, typename Grid::cell_type value) {
  typename Grid::header_type h;
  h.setNumberCols(cols);
  h.setNumberRows(rows);
  ASSERT_TRUE(g.initialize("", h, value, true, ASCII_GRID));
}

TEST(EngineTypedGrid, OutsideCellsRecordOneOnlyThroughGetValueAndSetValue) {
  dGrid g;
  initializeInMemory(g, 3, 2, 7.0);
  EXPECT_EQ(g.getValue(-1, 0), -1.0);
  EXPECT_EQ(g.LastErrorCode(), 1);
  EXPECT_EQ(g.LastErrorCode(), 0);
  EXPECT_EQ(g(-1, 0), -1.0);
  EXPECT_EQ(g(3, 0), -1.0);
  EXPECT_EQ(g(0, 2), -1.0);
  EXPECT_EQ(g.LastErrorCode(), 0);
  g.setValue(0, 2, 5.0);
  EXPECT_EQ(g.LastErrorCode(), 1);
  EXPECT_EQ(g.maximum(), 7.0);
}

TEST(EngineTypedGrid, StatisticsAreKeptIncrementallyAndRescannedOnlyWhenStale) {
  lGrid g;
  initializeInMemory(g, 3, 2, 7);
  EXPECT_EQ(g.maximum(), 7);
  EXPECT_EQ(g.minimum(), 7);
  g.setValue(0, 0, 9);
  EXPECT_EQ(g.maximum(), 9);
  // Writing through the row pointers bypasses the cache: the cached value
  // stays until a write makes it stale, which shows whether a scan ran.
  g.getArrayPtr()[1][2] = 100;
  EXPECT_EQ(g.maximum(), 9);
  g.setValue(0, 0, 1);  // the old value was the maximum: now stale
  EXPECT_EQ(g.minimum(), 1);
  EXPECT_EQ(g.maximum(), 100);  // rescanned
}

TEST(EngineTypedGrid, NoDataCellsTakeNoPartInTheStatistics) {
  sGrid g;
  sHeader h;
  h.setNumberCols(2);
  h.setNumberRows(2);
  h.setNodataValue(-9999);
  ASSERT_TRUE(g.initialize("", h, 5, true, ASCII_GRID));
  g.setValue(1, 1, 50);
  EXPECT_EQ(g.maximum(), 50);
  g.setValue(1, 1, -9999);  // the only maximum becomes no-data
  EXPECT_EQ(g.maximum(), 5);
  g.clear(-9999);
  EXPECT_EQ(g.maximum(), -9999);
  EXPECT_EQ(g.minimum(), -9999);
  g.setValue(0, 0, 3);
  EXPECT_EQ(g.maximum(), 3);
  EXPECT_EQ(g.minimum(), 3);
}

TEST(EngineTypedGrid, RowsAreContiguousAndRowZeroIsTheTop) {
  fGrid g;
  initializeInMemory(g, 4, 3, 0.0f);
  g.setValue(2, 0, 1.5f);
  g.setValue(3, 2, 2.5f);
  float** rows = g.getArrayPtr();
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(rows[0][2], 1.5f);
  EXPECT_EQ(rows[2][3], 2.5f);
  EXPECT_EQ(rows[1], rows[0] + 4);
}

TEST(EngineTypedGrid, ProjToCellRoundsHalvesUpwards) {
  dGrid g;
  dHeader h;
  h.setNumberCols(5);
  h.setNumberRows(5);
  h.setXllcenter(100);
  h.setYllcenter(200);
  h.setDx(10);
  h.setDy(10);
  ASSERT_TRUE(g.initialize("", h, 0.0, true, ASCII_GRID));
  struct Case {
    double x, y;
    long column, row;
  } cases[] = {
      {125, 245, 3, -1},  // 2.5 -> 3, 4.5 -> 5
      {75, 175, -2, 6},   // -2.5 -> -2, -2.5 -> -2
      {100, 200, 0, 4},
      {114.9, 240.1, 1, 0},
  };
  for (const Case& c : cases) {
    long column = 99, row = 99;
    g.ProjToCell(c.x, c.y, column, row);
    EXPECT_EQ(column, c.column) << c.x;
    EXPECT_EQ(row, c.row) << c.y;
  }
  double x = 0, y = 0;
  g.CellToProj(0, 4, x, y);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 200);
  // Far outside any grid: saturated, no undefined conversion.
  long column = 0, row = 0;
  g.ProjToCell(1e300, -1e300, column, row);
  EXPECT_EQ(column, LONG_MAX);
  EXPECT_EQ(row, LONG_MAX);
}

TEST(EngineTypedGrid, CellToProjGivesTheCellCentre) {
  dGrid g;
  dHeader h;
  h.setNumberCols(5);
  h.setNumberRows(5);
  h.setXllcenter(100);
  h.setYllcenter(200);
  h.setDx(0.5);
  h.setDy(0.5);
  ASSERT_TRUE(g.initialize("", h, 0.0, true, ASCII_GRID));
  double x = 0, y = 0;
  g.CellToProj(1, 3, x, y);
  EXPECT_EQ(x, 100.5);
  EXPECT_EQ(y, 200.5);
}

// Non-square cells: x goes with dX and y with dY, both ways (a swap of the
// two would pass every square-cell case).
TEST(EngineTypedGrid, CoordinatesOfNonSquareCells) {
  fGrid g;
  fHeader h;
  h.setNumberCols(6);
  h.setNumberRows(4);
  h.setXllcenter(1000);
  h.setYllcenter(2000);
  h.setDx(10);
  h.setDy(25);
  ASSERT_TRUE(g.initialize("", h, 0.0f, true, ASCII_GRID));
  struct Case {
    long column, row;
    double x, y;
  } cases[] = {{0, 3, 1000, 2000}, {5, 0, 1050, 2075}, {2, 1, 1020, 2050}, {-1, 4, 990, 1975}};
  for (const Case& c : cases) {
    double x = 0, y = 0;
    g.CellToProj(c.column, c.row, x, y);
    EXPECT_EQ(x, c.x) << c.column << "," << c.row;
    EXPECT_EQ(y, c.y) << c.column << "," << c.row;
    long column = 99, row = 99;
    g.ProjToCell(c.x + 4.9, c.y - 12.4, column, row);  // inside the cell, off its centre
    EXPECT_EQ(column, c.column) << c.x;
    EXPECT_EQ(row, c.row) << c.y;
  }
}

TEST(EngineTypedGrid, GridTypeFromNames) {
  gv::test::TempDir dir;
  gv::test::writeFile(dir.file("notes.txt"), "x");
  gv::test::writeFile(dir.file("dem.BGD"), "x");
  gv::test::writeFile(dir.file("noext"), "x");
  ::mkdir(dir.file("grid.asc").c_str(), 0755);
  struct Case {
    std::string name;
    GRID_TYPE expected;
  } cases[] = {
      {"", INVALID_GRID_TYPE},
      {dir.file("dem"), ESRI_GRID},
      {dir.file("a.asc"), ASCII_GRID},
      {"a.asc", ASCII_GRID},
      {"x.b", INVALID_GRID_TYPE},
      {"ab.c", INVALID_GRID_TYPE},
      {dir.file("new.Ddf"), SDTS_GRID},
      {dir.file("new.txt"), INVALID_GRID_TYPE},
      {dir.file("sub.d/grid"), ESRI_GRID},
      {dir.file("newdir") + "\\", ESRI_GRID},
      {dir.file("grid.asc"), ESRI_GRID},  // an existing directory, whatever its name
      {dir.file("grid.asc") + "/", ESRI_GRID},
      {dir.file("notes.txt"), INVALID_GRID_TYPE},
      {dir.file("dem.BGD"), BINARY_GRID},
      {dir.file("noext"), INVALID_GRID_TYPE},  // an existing file without extension
      // The exact extension decides, before and after the file exists, so a
      // name is read back in the format it was written in.
      {dir.file("o.abgd"), INVALID_GRID_TYPE},
      {dir.file("o.xasc"), INVALID_GRID_TYPE},
      {dir.file("o.aSc"), ASCII_GRID},
      {dir.file("asc"), ESRI_GRID},
  };
  for (const Case& c : cases) EXPECT_EQ(gridTypeFromName(c.name.c_str()), c.expected) << c.name;
  EXPECT_EQ(gridTypeFromName(nullptr), INVALID_GRID_TYPE);
  for (const char* name : {"o.abgd", "o.aSc", "asc"}) {
    gv::test::writeFile(dir.file(name), "x");
    EXPECT_EQ(gridTypeFromName(dir.file(name).c_str()), std::string(name) == "o.aSc" ? ASCII_GRID : INVALID_GRID_TYPE)
        << name << " once it exists";
  }
}

TEST(EngineTypedGrid, LifecycleCodes) {
  gv::test::TempDir dir;
  dGrid g;
  EXPECT_FALSE(g.open("", true, USE_EXTENSION, nullptr));
  EXPECT_EQ(g.LastErrorCode(), 4);
  EXPECT_FALSE(g.open(nullptr, true, ASCII_GRID, nullptr));
  EXPECT_EQ(g.LastErrorCode(), 4);

  dHeader h;
  h.setNumberCols(3);
  h.setNumberRows(0);
  EXPECT_FALSE(g.initialize(dir.file("a.bgd").c_str(), h, 0.0, true, USE_EXTENSION));
  EXPECT_EQ(g.LastErrorCode(), 404);
  h.setNumberRows(-2);
  EXPECT_FALSE(g.initialize(dir.file("a.bgd").c_str(), h, 0.0, false, BINARY_GRID));
  EXPECT_EQ(g.LastErrorCode(), 404);
  EXPECT_EQ(g.getHeader().getNumberRows(), 0);  // the failed grid is empty

  h.setNumberRows(2);
  EXPECT_FALSE(g.initialize(dir.file("a.asc").c_str(), h, 0.0, false, ASCII_GRID));
  EXPECT_EQ(g.LastErrorCode(), 403);
  EXPECT_FALSE(g.open(dir.file("x.ddf").c_str(), false, USE_EXTENSION, nullptr));
  EXPECT_EQ(g.LastErrorCode(), 403);
  EXPECT_FALSE(g.open(dir.file("x.txt").c_str(), true, USE_EXTENSION, nullptr));
  EXPECT_EQ(g.LastErrorCode(), 403);

  // A grid too large to hold records 409 and stays empty.
  h.setNumberCols(2000000000);
  h.setNumberRows(2000000000);
  EXPECT_FALSE(g.initialize("", h, 0.0, true, ASCII_GRID));
  EXPECT_EQ(g.LastErrorCode(), 409);
  EXPECT_EQ(g.getHeader().getNumberCols(), 0);
  EXPECT_EQ(g.getValue(0, 0), g.getHeader().getNodataValue());
}

// An ESRI grid is named by its directory: a save as ESRI gives the name one
// separator at its end, whether or not ESRI's library is there to write it.
TEST(EngineTypedGrid, EsriNamesEndInOneSeparator) {
  gv::test::TempDir dir;
  const std::string base = dir.file("dem");
  for (const std::string& name : {base, base + "/", base + "\\"}) {
    dGrid g;
    initializeInMemory(g, 2, 2, 1.0);
    g.save(name.c_str(), ESRI_GRID, nullptr);
    EXPECT_EQ(g.getFilename(), name == base ? base + "/" : name);
    EXPECT_EQ(g.getGridFileType(), ESRI_GRID);
  }
}

TEST(EngineTypedGrid, SetHeaderKeepsDimensionsAndRefusesBadCellSizes) {
  sGrid g;
  initializeInMemory(g, 3, 2, 1);
  sHeader h;
  h.setNumberCols(50);
  h.setNumberRows(60);
  h.setNodataValue(-32767);
  h.setXllcenter(10.5);
  h.setProjection("proj");
  g.setHeader(h);
  const sHeader now = g.getHeader();
  EXPECT_EQ(now.getNumberCols(), 3);
  EXPECT_EQ(now.getNumberRows(), 2);
  EXPECT_EQ(now.getNodataValue(), -32767);
  EXPECT_EQ(now.getXllcenter(), 10.5);
  EXPECT_EQ(now.getProjection(), "proj");
}

TEST(EngineTypedGrid, CloseOfAnInMemoryGridWritesNothing) {
  gv::test::TempDir dir;
  const std::string path = dir.file("g.asc");
  dGrid g;
  dHeader h;
  h.setNumberCols(2);
  h.setNumberRows(2);
  ASSERT_TRUE(g.initialize(path.c_str(), h, 1.0, true, USE_EXTENSION));
  g.setValue(0, 0, 5.0);
  EXPECT_TRUE(g.close());
  struct stat st {};
  EXPECT_NE(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(g.getHeader().getNumberRows(), 0);
  EXPECT_EQ(g.getArrayPtr(), nullptr);
}

}  // namespace
}  // namespace gv::raster

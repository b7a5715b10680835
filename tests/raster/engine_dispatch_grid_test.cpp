// The type-dispatching grid: choice of the typed grid and the conversions
// between double and the cell types.
#include <gtest/gtest.h>

#include <string>

#include "gv/raster/grid.h"
#include "gv/raster/typed_grid.h"
#include "test_support.h"

namespace gv::raster {
namespace {

// Only the dimensions are set, so tests built on this header rely on the defaults for the rest,
// such as a cell size of 1 and a no-data value of -1.
header sizedHeader(long cols, long rows) {
  header h;
  h.setNumberCols(cols);
  h.setNumberRows(rows);
  return h;
}

TEST(EngineDispatchGrid, WithoutATypedGrid) {
  grid g;
  EXPECT_EQ(g.getDataType(), INVALID_DATA_TYPE);
  EXPECT_EQ(g.getValue(0, 0), 0.0);
  // The two readers differ when no typed grid exists: getValue gives 0, while the call operator
  // gives -1, as maximum does.
  EXPECT_EQ(g(0, 0), -1.0);
  EXPECT_EQ(g.maximum(), -1.0);
  EXPECT_TRUE(g.inRam());
  EXPECT_FALSE(g.save("x.asc", USE_EXTENSION, nullptr));
  EXPECT_TRUE(g.close());
  EXPECT_EQ(g.LastErrorCode(), 0);
  // Distinct nonzero starting values reveal whether ProjToCell writes to its outputs; with no
  // typed grid it must leave both alone.
  long c = 7, r = 8;
  g.ProjToCell(1, 1, c, r);
  EXPECT_EQ(c, 7);
  EXPECT_EQ(r, 8);
}

// Each row pairs a double with the cell it becomes. Fractions are cut toward zero, so -2.9 gives
// -2. A short then wraps modulo 65536: 70000.7 becomes 70000, then 70000 - 65536 = 4464. A long
// saturates instead, so 1e12 stops at 2147483647.
TEST(EngineDispatchGrid, InitialValuesAreConvertedToTheCellType) {
  struct Case {
    DATA_TYPE type;
    double value;
    double stored;
  } cases[] = {
      {SHORT_TYPE, 70000.7, 4464},
      {SHORT_TYPE, -2.9, -2},
      {LONG_TYPE, -2.9, -2},
      {LONG_TYPE, 1e12, 2147483647},
      {FLOAT_TYPE, 0.1, static_cast<double>(0.1f)},
      {DOUBLE_TYPE, 0.1, 0.1},
  };
  for (const Case& c : cases) {
    grid g;
    ASSERT_TRUE(g.initialize("", sizedHeader(2, 2), c.value, c.type, true, ASCII_GRID));
    EXPECT_EQ(g.getDataType(), c.type);
    EXPECT_EQ(g.getValue(1, 1), c.stored) << c.value;
    EXPECT_EQ(g.maximum(), c.stored) << c.value;
  }
  grid g;
  EXPECT_FALSE(g.initialize("", sizedHeader(2, 2), 1, INVALID_DATA_TYPE, true, ASCII_GRID));
  EXPECT_EQ(g.getDataType(), INVALID_DATA_TYPE);
}

TEST(EngineDispatchGrid, HeadersConvertBothWays) {
  grid g;
  header h = sizedHeader(3, 2);
  h.setProjection("p");
  h.setNotes("n");
  h.setXllcenter(5.5);
  ASSERT_TRUE(g.initialize("", h, 0, LONG_TYPE, true, ASCII_GRID));
  header change;
  change.setNodataValue(-9999.5);
  change.setDx(30);
  change.setDy(0);  // refused: dY stays
  g.setHeader(change);
  const header now = g.getHeader();
  // The long cells cut -9999.5 to -9999, and that is what comes back as a double.
  EXPECT_EQ(now.getNodataValue(), -9999.0);
  // The header passed in has zero columns and rows, yet the grid keeps its 3 by 2 size: setHeader
  // does not take over dimensions.
  EXPECT_EQ(now.getNumberCols(), 3);
  EXPECT_EQ(now.getNumberRows(), 2);
  EXPECT_EQ(now.getDx(), 30.0);
  EXPECT_EQ(now.getDy(), 1.0);
  // Texts are taken over even when empty, so the default header wipes the earlier "p".
  EXPECT_EQ(now.getProjection(), "");
}

TEST(EngineDispatchGrid, OpenChoosesTheTypedGridFromTheFile) {
  gv::test::TempDir dir;
  const std::string bgd = dir.file("f.bgd");
  {
    fGrid f;
    fHeader h;
    h.setNumberCols(2);
    h.setNumberRows(1);
    ASSERT_TRUE(f.initialize(bgd.c_str(), h, 2.5f, true, USE_EXTENSION));
    ASSERT_TRUE(f.save("", USE_EXTENSION, nullptr));
  }
  grid g;
  ASSERT_TRUE(g.open(bgd.c_str(), true, USE_EXTENSION, nullptr));
  EXPECT_EQ(g.getDataType(), FLOAT_TYPE);
  EXPECT_EQ(g.getValue(1, 0), 2.5);
  EXPECT_EQ(g(-1, 0), -1.0);
  EXPECT_EQ(g.LastErrorCode(), 1);
  g.setValue(0, 0, 1e300);  // beyond float: no undefined conversion
  EXPECT_EQ(g.LastErrorCode(), 0);

  const std::string asc = dir.file("a.asc");
  gv::test::writeFile(asc, "NCOLS 1\nNROWS 1\n3.25\n");
  ASSERT_TRUE(g.open(asc.c_str(), true, USE_EXTENSION, nullptr));
  EXPECT_EQ(g.getDataType(), DOUBLE_TYPE);
  EXPECT_EQ(g.getValue(0, 0), 3.25);

  // An extension that is none of the grid formats opens nothing.
  gv::test::writeFile(dir.file("n.txt"), "1");
  EXPECT_FALSE(g.open(dir.file("n.txt").c_str(), true, USE_EXTENSION, nullptr));
  // The failed open also drops the double grid left by the previous one, and without a typed grid
  // the error code reads 0.
  EXPECT_EQ(g.getDataType(), INVALID_DATA_TYPE);
  EXPECT_EQ(g.LastErrorCode(), 0);

  // A failed typed open keeps the typed grid so its code can be read.
  EXPECT_FALSE(g.open(dir.file("missing.asc").c_str(), true, USE_EXTENSION, nullptr));
  // The .asc extension alone selects double here, since there is no file content to inspect.
  EXPECT_EQ(g.getDataType(), DOUBLE_TYPE);
  EXPECT_EQ(g.LastErrorCode(), 12);
}

}  // namespace
}  // namespace gv::raster

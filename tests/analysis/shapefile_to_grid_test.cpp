// ShapefileToGrid: the digital lines cell by cell, shapes burnt through the
// shapefile, shape and point objects into a new grid (shape numbers or one
// value, later shapes over earlier ones, polygons closed, points burning
// nothing), the refusals, and the same cells with and without the grid's
// row companion.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "burn/digital_line.h"
#include "gv/typelib/gvanalysis.h"
#include "gv/typelib/gvfeature.h"
#include "gv/typelib/gvraster.h"
#include "both_paths.h"
#include "test_objects.h"
#include "test_support.h"

namespace gv::test {
namespace {

using gv::analysis::burn::Cell;
using gv::platform::Bstr;
using gv::platform::ComPtr;

TEST(DigitalLine, CellsInEmissionOrder) {
  const struct {
    long x0, y0, x1, y1;
    std::vector<Cell> cells;
  } table[] = {
      {2, 2, 2, 2, {{2, 2}}},
      // Vertical runs fill from both ends; the middle comes twice when even.
      {2, 1, 2, 5, {{2, 1}, {2, 5}, {2, 2}, {2, 4}, {2, 3}, {2, 3}}},
      {2, 4, 2, 1, {{2, 1}, {2, 4}, {2, 2}, {2, 3}}},
      {3, 1, 0, 1, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}},
      // A decision value of 0 takes the diagonal step.
      {0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
      {4, 2, 0, 0, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
      {0, 2, 3, 0, {{0, 2}, {1, 1}, {2, 1}, {3, 0}}},
      {0, 0, 1, 3, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
      {1, 3, 0, 0, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
      {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
  };
  for (const auto& t : table) {
    std::vector<Cell> got;
    gv::analysis::burn::appendDigitalLine(t.x0, t.y0, t.x1, t.y1, got);
    EXPECT_EQ(got, t.cells) << t.x0 << "," << t.y0 << " to " << t.x1 << "," << t.y1;
  }
}

constexpr long kCols = 6, kRows = 5;

class ShapefileToGridTest : public BothPathsTest {
 protected:
  // 6 x 5 cells of size 1, the lower-left cell centred on (0.5, 0.5), no-data -1.
  ComPtr<IgvHeader> header(short nodata = -1) {
    auto h = make<IgvHeader>("Gvraster.gvHeader");
    h->put_NumberCols(kCols);
    h->put_NumberRows(kRows);
    h->put_dX(1.0);
    h->put_dY(1.0);
    h->put_XllCenter(0.5);
    h->put_YllCenter(0.5);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I2;
    v.iVal = nodata;
    h->put_NodataValue(v);
    return h;
  }
  // Vertices given as cells (column, row from the top): the map point at the cell's centre.
  ComPtr<IgvShape> shape(gvShpfileType type, const std::vector<Cell>& cells) {
    auto s = make<IgvShape>("Gvfeature.gvShape");
    VARIANT_BOOL ok = 0;
    s->Create(type, &ok);
    for (const Cell& c : cells) {
      auto p = make<IgvPoint>("Gvfeature.gvPoint");
      p->put_X(static_cast<double>(c.column) + 0.5);
      p->put_Y(static_cast<double>(kRows - 1 - c.row) + 0.5);
      LONG at = 1 << 30;
      s->InsertPoint(p.get(), &at, &ok);
    }
    if (type != gvSHP_POINT && type != gvSHP_MULTIPOINT) {
      LONG part = 0;
      s->InsertPart(0, &part, &ok);
    }
    return s;
  }
  ComPtr<IgvShapefile> shapefile(gvShpfileType type, const std::vector<std::vector<Cell>>& shapes) {
    auto sf = make<IgvShapefile>("Gvfeature.gvShapefile");
    Bstr none(u"");
    VARIANT_BOOL ok = 0;
    sf->CreateNew(none.get(), type, &ok);
    EXPECT_EQ(ok, 1);
    for (const auto& cells : shapes) {
      LONG at = 1 << 30;
      sf->EditInsertShape(shape(type, cells).get(), &at, &ok);
      EXPECT_EQ(ok, 1);
    }
    return sf;
  }
  // Rows from the top: '.' for no-data, else the cell's value as a digit.
  static std::vector<std::string> picture(IgvGrid* grid) {
    std::vector<std::string> rows;
    for (long r = 0; r < kRows; ++r) {
      std::string line;
      for (long c = 0; c < kCols; ++c) {
        VARIANT v;
        VariantInit(&v);
        grid->get_Value(c, r, &v);
        EXPECT_EQ(v.vt, VT_I2);
        line += v.iVal == -1 ? '.' : static_cast<char>('0' + v.iVal);
        VariantClear(&v);
      }
      rows.push_back(line);
    }
    return rows;
  }
  ComPtr<IgvGrid> burn(IgvShapefile* sf, IgvHeader* h, bool shapeNumber = true, short value = 1,
                       bool bounds = false) {
    ComPtr<IgvGrid> grid;
    EXPECT_EQ(conversion_->ShapefileToGrid(sf, bounds ? -1 : 0, h, 30.0, shapeNumber ? -1 : 0, value,
                                           grid.put()),
              S_OK);
    return grid;
  }
  long lastError() { return gv::test::lastError(conversion_.get()); }

  ScopedRegistry registry_{{GV_ANALYSIS_LIBRARY, GV_RASTER_LIBRARY, GV_FEATURE_LIBRARY, GV_TABLE_LIBRARY}};
  ComPtr<IgvConversion> conversion_ = make<IgvConversion>("Gvanalysis.gvConversion");
};

TEST_P(ShapefileToGridTest, LinesTakeShapeNumbersAndLaterShapesWin) {
  auto sf = shapefile(gvSHP_POLYLINE, {{{0, 1}, {5, 1}}, {{2, 0}, {2, 4}}});
  auto grid = burn(sf.get(), header().get());
  ASSERT_TRUE(grid);
  EXPECT_EQ(lastError(), 0);
  EXPECT_EQ(picture(grid.get()), (std::vector<std::string>{"..1...", "001000", "..1...", "..1...", "..1..."}));
  gvDataType type = gvUnknown;
  grid->get_DataType(&type);
  EXPECT_EQ(type, gvShort);
}

TEST_P(ShapefileToGridTest, PolygonsCloseBackToTheFirstVertexOnceOrTwice) {
  const std::vector<std::string> triangle{"0.....", "000...", "0..00.", "000...", "0....."};
  for (bool repeated : {false, true}) {
    std::vector<Cell> ring{{0, 0}, {4, 2}, {0, 4}};
    if (repeated) ring.push_back({0, 0});
    auto grid = burn(shapefile(gvSHP_POLYGON, {ring}).get(), header().get());
    ASSERT_TRUE(grid);
    EXPECT_EQ(picture(grid.get()), triangle) << repeated;
  }
  // The same outline as a line is left open.
  auto open = burn(shapefile(gvSHP_POLYLINE, {{{0, 0}, {4, 2}, {0, 4}}}).get(), header().get());
  EXPECT_EQ(picture(open.get()), (std::vector<std::string>{"0.....", ".00...", "...00.", ".00...", "0....."}));
}

TEST_P(ShapefileToGridTest, SingleValuePointsAndCellsOutsideTheGrid) {
  auto lines = shapefile(gvSHP_POLYLINE, {{{0, 3}, {9, 3}}, {{4, -3}, {4, 9}}});
  auto grid = burn(lines.get(), header().get(), false, 7);
  ASSERT_TRUE(grid);
  EXPECT_EQ(picture(grid.get()), (std::vector<std::string>{"....7.", "....7.", "....7.", "777777", "....7."}));

  auto points = shapefile(gvSHP_POINT, {{{1, 1}}, {{2, 2}}});
  auto empty = burn(points.get(), header().get());
  ASSERT_TRUE(empty);
  EXPECT_EQ(lastError(), 0);
  EXPECT_EQ(picture(empty.get()), std::vector<std::string>(kRows, "......"));
}

TEST_P(ShapefileToGridTest, Refusals) {
  auto sf = shapefile(gvSHP_POLYLINE, {{{0, 1}, {5, 1}}});
  EXPECT_FALSE(burn(nullptr, header().get()));
  EXPECT_EQ(lastError(), 2);
  EXPECT_FALSE(burn(sf.get(), nullptr));
  EXPECT_EQ(lastError(), 9);
  EXPECT_FALSE(burn(sf.get(), header(5).get(), false, 5));
  EXPECT_EQ(lastError(), 9);
  auto bare = burn(sf.get(), header().get(), true, 1, true);
  ASSERT_TRUE(bare) << "the shapefile's bounds give back the grid object as created";
  EXPECT_EQ(lastError(), 0);
  ComPtr<IgvHeader> none;
  bare->get_Header(none.put());
  LONG cols = -1;
  if (none) none->get_NumberCols(&cols);
  EXPECT_LE(cols, 0);
  // A header the grid cannot be made from: the grid's own code.
  auto wrong = header();
  wrong->put_NumberCols(0);
  EXPECT_FALSE(burn(sf.get(), wrong.get()));
  EXPECT_NE(lastError(), 0);
}

// Shape numbers above 32767 do not fit a 16-bit cell: the burn is refused
// rather than wrapping them to negative cells; one value still burns them all.
TEST_P(ShapefileToGridTest, ShapeNumbersBeyondSixteenBitsAreRefused) {
  if (GetParam()) GTEST_SKIP() << "the refusal comes before any cell is written";
  std::vector<std::vector<Cell>> many(32768, std::vector<Cell>{{1, 1}});
  many.push_back({{2, 2}, {3, 2}});
  auto sf = shapefile(gvSHP_MULTIPOINT, many);
  EXPECT_FALSE(burn(sf.get(), header().get()));
  EXPECT_EQ(lastError(), 9);
  auto grid = burn(sf.get(), header().get(), false, 3);
  ASSERT_TRUE(grid);
  EXPECT_EQ(lastError(), 0);
  EXPECT_EQ(picture(grid.get())[2], "..33..");
  many.pop_back();  // 32768 shapes: the last is numbered 32767
  many.back() = {{2, 2}, {3, 2}};
  auto largest = burn(shapefile(gvSHP_MULTIPOINT, many).get(), header().get());
  ASSERT_TRUE(largest);
  VARIANT v;
  VariantInit(&v);
  largest->get_Value(3, 2, &v);
  EXPECT_EQ(v.iVal, 32767);
}

INSTANTIATE_TEST_SUITE_P(Paths, ShapefileToGridTest, ::testing::Values(false, true), pathName);


}  // namespace
}  // namespace gv::test

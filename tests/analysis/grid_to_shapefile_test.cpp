// GridToShapefile through the grid, shapefile, shape and point objects:
// rings of the frame and of a region inside another, holes left out,
// corners of one value with and without a connection grid, the trace that
// would bounce beside a junction, no-data and negative cells, the refusals,
// and the same polygons with and without the grid's row companion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "gv/typelib/gvanalysis.h"
#include "gv/typelib/gvfeature.h"
#include "gv/typelib/gvraster.h"
#include "both_paths.h"
#include "shape_points.h"
#include "shapefile_columns.h"
#include "test_objects.h"
#include "test_support.h"

namespace gv::test {
namespace {

using gv::platform::Bstr;
using gv::platform::ComPtr;
using Rows = std::vector<std::vector<double>>;
using Points = std::vector<std::pair<double, double>>;

class GridToShapefileTest : public BothPathsTest {
 protected:
  // Rows from the top; cells of size `size`, the lower-left cell centred on (size/2, size/2).
  ComPtr<IgvGrid> grid(const Rows& rows, double nodata = -1, double size = 1.0) {
    auto h = make<IgvHeader>("Gvraster.gvHeader");
    h->put_NumberCols(static_cast<LONG>(rows[0].size()));
    h->put_NumberRows(static_cast<LONG>(rows.size()));
    h->put_dX(size);
    h->put_dY(size);
    h->put_XllCenter(size / 2);
    h->put_YllCenter(size / 2);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_R8;
    v.dblVal = nodata;
    h->put_NodataValue(v);
    auto g = make<IgvGrid>("Gvraster.gvGrid");
    Bstr none(u"");
    VARIANT_BOOL ok = 0;
    g->CreateNew(none.get(), h.get(), gvDouble, v, -1, gvUseExtension, nullptr, &ok);
    EXPECT_EQ(ok, 1);
    for (std::size_t r = 0; r < rows.size(); ++r)
      for (std::size_t c = 0; c < rows[r].size(); ++c) {
        v.dblVal = rows[r][c];
        g->put_Value(static_cast<LONG>(c), static_cast<LONG>(r), v);
      }
    return g;
  }
  ComPtr<IgvShapefile> polygonize(IgvGrid* g, IgvGrid* connection = nullptr) {
    ComPtr<IgvShapefile> out;
    EXPECT_EQ(conversion_->GridToShapefile(g, connection, nullptr, out.put()), S_OK);
    return out;
  }
  long lastError() { return gv::test::lastError(conversion_.get()); }
  static std::vector<long> ids(IgvShapefile* sf) { return integerColumn(*sf); }
  static Points points(IgvShapefile* sf, LONG index) {
    ComPtr<IgvShape> shape;
    sf->get_Shape(index, shape.put());
    if (!shape) return {};
    LONG parts = 0;
    shape->get_NumParts(&parts);
    EXPECT_EQ(parts, 1);
    return planarPoints(*shape.get());
  }

  ScopedRegistry registry_{{GV_ANALYSIS_LIBRARY, GV_RASTER_LIBRARY, GV_FEATURE_LIBRARY, GV_TABLE_LIBRARY}};
  ComPtr<IgvConversion> conversion_ = make<IgvConversion>("Gvanalysis.gvConversion");
};

TEST_P(GridToShapefileTest, OneCellIsTheFrameWithEveryCornerAndMidpoint) {
  auto out = polygonize(grid({{5}}, -1, 2.0).get());
  ASSERT_TRUE(out);
  EXPECT_EQ(lastError(), 0);
  EXPECT_EQ(ids(out.get()), std::vector<long>{5});
  EXPECT_EQ(points(out.get(), 0),
            (Points{{1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}, {0, 0}, {1, 0}}));
  gvShpfileType type = gvSHP_NULLSHAPE;
  out->get_ShapefileType(&type);
  EXPECT_EQ(type, gvSHP_POLYGON);
}

TEST_P(GridToShapefileTest, ARegionInsideAnotherIsADiamondAndLeavesNoHole) {
  auto out = polygonize(grid({{1, 1, 1}, {1, 2, 1}, {1, 1, 1}}).get());
  ASSERT_TRUE(out);
  EXPECT_EQ(ids(out.get()), (std::vector<long>{1, 2}));
  const Points outer = points(out.get(), 0);
  EXPECT_EQ(outer.size(), 25u) << "the frame only, every point kept";
  const Points diamond = points(out.get(), 1);
  ASSERT_EQ(diamond.size(), 5u);
  EXPECT_EQ(diamond.front(), diamond.back());
  Points corners(diamond.begin(), diamond.end() - 1);
  std::sort(corners.begin(), corners.end());
  EXPECT_EQ(corners, (Points{{1, 1.5}, {1.5, 1}, {1.5, 2}, {2, 1.5}}));
}

TEST_P(GridToShapefileTest, ValuesNodataAndNegativeCells) {
  // Regions are found from the bottom row up, left to right; 3.7 is written as 3;
  // no-data and negative cells give no polygon.
  auto out = polygonize(grid({{-1, 3.7, 3.7}, {-5, 3.7, 0}, {0, 0, 0}}).get());
  ASSERT_TRUE(out);
  EXPECT_EQ(lastError(), 0);
  EXPECT_EQ(ids(out.get()), (std::vector<long>{0, 3}));
}

TEST_P(GridToShapefileTest, CornersOfOneValueNeedAConnectionGrid) {
  const Rows chequer{{1, 2}, {2, 1}};
  EXPECT_FALSE(polygonize(grid(chequer).get()));
  EXPECT_EQ(lastError(), 1004);
  // A connection grid whose cell drains elsewhere than across the corner is
  // usable; without a value there (its no-data) it is not.
  auto unusable = grid({{-1, -1}, {-1, -1}});
  EXPECT_FALSE(polygonize(grid(chequer).get(), unusable.get()));
  EXPECT_EQ(lastError(), 1004);
  auto linked = grid({{8, 7}, {1, 1}});  // (0, 0) drains south-east into (1, 1)
  auto out = polygonize(grid(chequer).get(), linked.get());
  ASSERT_TRUE(out);
  EXPECT_EQ(lastError(), 0);
  EXPECT_EQ(ids(out.get()), (std::vector<long>{2, 1})) << "each value one region across the corner";
}

// Beside a junction with no diagonal link the trace's choice does not look
// at the cell it steps to; it ends on a cell already in the ring instead of
// bouncing between two cells for ever.
TEST_P(GridToShapefileTest, TheTraceBesideAnUnlinkedJunctionEnds) {
  auto east = grid({{1, 1}, {1, 1}});
  auto out = polygonize(grid({{1, 2}, {3, 1}}).get(), east.get());
  ASSERT_TRUE(out);
  EXPECT_EQ(lastError(), 0);
  const std::vector<long> found = ids(out.get());
  EXPECT_FALSE(found.empty());
  for (long id : found) EXPECT_TRUE(id == 1 || id == 2 || id == 3) << id;
}

TEST_P(GridToShapefileTest, Refusals) {
  EXPECT_FALSE(polygonize(nullptr));
  EXPECT_EQ(lastError(), 2);
  auto empty = make<IgvGrid>("Gvraster.gvGrid");
  EXPECT_FALSE(polygonize(empty.get()));
  EXPECT_EQ(lastError(), 404);
  for (double nodata : {0.0, 7.0}) {
    EXPECT_FALSE(polygonize(grid({{1, 2}}, nodata).get())) << nodata;
    EXPECT_EQ(lastError(), 9);
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, GridToShapefileTest, ::testing::Values(false, true), pathName);

}  // namespace
}  // namespace gv::test

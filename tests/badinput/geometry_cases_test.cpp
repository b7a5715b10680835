// Polygons as they come from other tools, given to gvGeneric's measures,
// its point-in-polygon test, colinear thinning and clipping. The shapes are
// the records of tests/data/bad/geometry/polygons.shp, in this order.
#include <cmath>

#include "bad_input_test.h"
#include "gv/typelib/gvanalysis.h"
#include "gv/typelib/gvfeature.h"

namespace gv::test {
namespace {

using gv::platform::Bstr;
using gv::platform::ComPtr;

struct PolygonCase {
  const char* what;
  LONG record;  // in polygons.shp
  // Area: positive for clockwise rings (the shapefile's outer rings),
  // negative for counter-clockwise ones, the shoelace sum of the ring
  // closed; a bow-tie's lobes run opposite ways and cancel.
  double area, perimeter;
  double x, y;  // a test point
  bool inside;
  // Area of the intersection with the rectangle (1, -5)-(3, 3) (even-odd
  // rule: a bow-tie's lobes are both inside).
  double clippedArea;
};
void PrintTo(const PolygonCase& c, std::ostream* out) { *out << c.what; }

const double kBowTieSides = 4 + 4 * std::sqrt(2.0);

const PolygonCase kPolygonCases[] = {
    {"clockwise square", 0, 4, 8, 1, 1, true, 2},
    {"counter-clockwise square", 1, -4, 8, 1, 1, true, 2},
    {"bow-tie", 2, 0, kBowTieSides, 1.5, 1, true, 1},
    {"bow-tie between its lobes", 2, 0, kBowTieSides, 1, 0.5, false, 1},
    {"repeated points", 3, 4, 8, 1, 1, true, 2},
    {"square across y = 0", 4, 4, 8, 1, 0, true, 2},
    {"square below y = 0", 5, 4, 8, 1, -2, true, 2},
    {"all points equal", 6, 0, 0, 1, 1, false, 0},
    {"two points", 7, 0, 2 * std::sqrt(2.0), 1, 1, false, 0},
};

class PolygonCases : public BadInputTest<PolygonCase> {
 protected:
  ComPtr<IgvShapefile> openPolygons(bool mayChange = false) {
    const std::string path = copy("geometry/polygons.shp", "polygons.shp", mayChange);
    copy("geometry/polygons.shx", "polygons.shx", mayChange);
    copy("geometry/polygons.dbf", "polygons.dbf", mayChange);
    auto sf = make<IgvShapefile>("Gvfeature.gvShapefile");
    VARIANT_BOOL ok = -7;
    sf->Open(Bstr(path).get(), nullptr, &ok);
    EXPECT_TRUE(succeeded(ok));
    return sf;
  }
  static double area(IgvGeneric* generic, IgvShape* shape) {
    double value = -1;
    generic->get_Area(shape, &value);
    return value;
  }
};

TEST_P(PolygonCases, MeasuresTestAndClipGiveSoundResults) {
  const PolygonCase& c = GetParam();
  auto sf = openPolygons();
  ComPtr<IgvShape> shape;
  sf->get_Shape(c.record, shape.put());
  ASSERT_TRUE(shape);
  auto generic = make<IgvGeneric>("Gvanalysis.gvGeneric");
  EXPECT_DOUBLE_EQ(area(generic.get(), shape.get()), c.area);
  double perimeter = -1;
  generic->get_Perimeter(shape.get(), &perimeter);
  EXPECT_DOUBLE_EQ(perimeter, c.perimeter);

  auto point = make<IgvPoint>("Gvfeature.gvPoint");
  point->put_X(c.x);
  point->put_Y(c.y);
  VARIANT_BOOL inside = -7;
  generic->PointInPolygon(shape.get(), point.get(), &inside);
  EXPECT_EQ(succeeded(inside), c.inside);

  auto rectangle = make<IgvShape>("Gvfeature.gvShape");
  VARIANT_BOOL ok = -7;
  rectangle->Create(gvSHP_POLYGON, &ok);
  const double corners[][2] = {{1, -5}, {1, 3}, {3, 3}, {3, -5}, {1, -5}};
  for (const auto& xy : corners) {
    auto p = make<IgvPoint>("Gvfeature.gvPoint");
    p->put_X(xy[0]);
    p->put_Y(xy[1]);
    LONG at = 1 << 30;
    rectangle->InsertPoint(p.get(), &at, &ok);
  }
  LONG part = 0;
  rectangle->InsertPart(0, &part, &ok);
  ComPtr<IgvShape> clipped;
  generic->ClipPolygon(gvPOP_INTERSECTION, shape.get(), rectangle.get(), clipped.put());
  ASSERT_TRUE(clipped) << "clipping damaged polygons still gives a polygon";
  EXPECT_NEAR(area(generic.get(), clipped.get()), c.clippedArea, 1e-9) << "outer rings come back clockwise";
  EXPECT_EQ(lastError(generic.get()), 0);
}

INSTANTIATE_TEST_SUITE_P(Polygons, PolygonCases, ::testing::ValuesIn(kPolygonCases),
                         [](const auto& info) { return caseName(info.param.what); });

// Thinning removes only vertices on straight runs: no ring changes its
// area, and every ring stays closed.
class PolygonFile : public PolygonCases {};

TEST_F(PolygonFile, ColinearThinningKeepsEveryArea) {
  auto sf = openPolygons(true);
  auto generic = make<IgvGeneric>("Gvanalysis.gvGeneric");
  std::vector<bool> closed;
  auto areas = [&] {
    std::vector<double> out;
    LONG count = 0;
    sf->get_NumShapes(&count);
    for (LONG i = 0; i < count; ++i) {
      ComPtr<IgvShape> shape;
      sf->get_Shape(i, shape.put());
      out.push_back(area(generic.get(), shape.get()));
      LONG n = 0;
      shape->get_NumPoints(&n);
      if (n < 2) continue;
      ComPtr<IgvPoint> first, last;
      shape->get_Point(0, first.put());
      shape->get_Point(n - 1, last.put());
      double x0 = 0, y0 = 0, x1 = 1, y1 = 1;
      first->get_X(&x0), first->get_Y(&y0), last->get_X(&x1), last->get_Y(&y1);
      if (closed.size() < static_cast<std::size_t>(count)) {
        closed.push_back(x0 == x1 && y0 == y1);
      } else if (closed[i]) {
        EXPECT_TRUE(x0 == x1 && y0 == y1) << "record " << i << " stays closed";
      }
    }
    return out;
  };
  const std::vector<double> before = areas();
  VARIANT_BOOL ok = -7;
  generic->RemoveColinearPoints(sf.get(), 0, nullptr, &ok);
  ASSERT_TRUE(succeeded(ok));
  EXPECT_EQ(areas(), before);
}

}  // namespace
}  // namespace gv::test

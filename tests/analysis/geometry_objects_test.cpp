// gvGeneric's geometry members and gvMerge's ShapeMerge through their
// interfaces, on shapes and shapefiles of the feature library.
#include <cmath>
#include <utility>
#include <vector>

#include "analysis_fixture.h"
#include "shape_points.h"

namespace gv::test {
namespace {

using Points = std::vector<std::pair<double, double>>;

// The fixture builds every input in memory or in a temporary folder from plain point lists, calls
// the objects through their interfaces and reads the answer back through small helpers. The shape
// builder feeds nearly every test, and the area helper doubles as a check on clipping and merging,
// since the area of overlapping squares is easy to work out by hand. Refusals are read in two
// steps: the output first, then the object's last error code, which must be read before another
// call on the same object.
class GeometryObjectsTest : public ::testing::Test {
 protected:
  ComPtr<IgvPoint> point(double x, double y) {
    auto p = make<IgvPoint>("Gvfeature.gvPoint");
    p->put_X(x);
    p->put_Y(y);
    return p;
  }
  // A shape of the type with one part per list of points.
  ComPtr<IgvShape> shape(gvShpfileType type, const std::vector<Points>& parts) {
    auto s = make<IgvShape>("Gvfeature.gvShape");
    VARIANT_BOOL ok = 0;
    s->Create(type, &ok);
    // Points are numbered through the whole shape, not per part, so each part starts at the count
    // of points so far. Two squares of five points start at 0 and 5.
    LONG at = 0;
    for (const Points& part : parts) {
      // The position asked for lies far past the parts of any shape here, and is set anew for each
      // part because the call receives its address.
      LONG partIndex = 1 << 20;
      s->InsertPart(at, &partIndex, &ok);
      for (auto [x, y] : part) {
        // The call gets the address of a copy, so whatever it writes there cannot disturb the
        // running count in at.
        LONG index = at++;
        s->InsertPoint(point(x, y).get(), &index, &ok);
      }
    }
    return s;
  }
  // Runs up, right, down and back with y upwards, and repeats the first point to close the ring,
  // so a square has five points. The direction matters: MeasuresByShapeType expects a positive
  // area for this order and a negative one for its reverse.
  static Points clockwiseSquare(double x0, double y0, double side) {
    return {{x0, y0}, {x0, y0 + side}, {x0 + side, y0 + side}, {x0 + side, y0}, {x0, y0}};
  }
  static LONG numParts(IgvShape* s) {
    LONG n = -1;
    s->get_NumParts(&n);
    return n;
  }
  // True is expected as 1, not as COM's VARIANT_TRUE of -1. The start value 7 is neither answer,
  // so an output left unwritten counts as false.
  bool inside(IgvGeneric* g, IgvShape* s, double x, double y) {
    VARIANT_BOOL in = 7;
    g->PointInPolygon(s, point(x, y).get(), &in);
    return in == 1;
  }
  double area(IgvGeneric* g, IgvShape* s) {
    double a = -1;
    g->get_Area(s, &a);
    return a;
  }
  // Returns an empty pointer when the operation yields no shape; the caller then reads the reason
  // from lastError on the same g.
  ComPtr<IgvShape> clip(IgvGeneric* g, gvPolygonOperation op, IgvShape* a, IgvShape* b) {
    ComPtr<IgvShape> out;
    g->ClipPolygon(op, a, b, out.put());
    return out;
  }

  // Must stay above generic_: members are initialised in order of declaration, and generic_ is
  // created by its class name from the libraries listed here. Destruction runs the other way, so
  // the object goes first.
  ScopedRegistry registry_{{GV_ANALYSIS_LIBRARY, GV_FEATURE_LIBRARY, GV_TABLE_LIBRARY}};
  ComPtr<IgvGeneric> generic_ = make<IgvGeneric>("Gvanalysis.gvGeneric");
};

// The order of the calls is the test: each null shape relies on what the call before it left in
// the cache.
TEST_F(GeometryObjectsTest, PointInPolygonUsesAndClearsItsCache) {
  IgvGeneric* g = generic_.get();
  auto square = shape(gvSHP_POLYGON, {clockwiseSquare(0, 0, 1)});
  // Points on the left and top edges count as inside, those on the right and bottom edges as
  // outside, so a point on an edge shared by two neighbouring squares belongs to just one of them.
  struct Case {
    double x, y;
    bool in;
  } cases[] = {{0, 0.5, true}, {0.5, 1, true}, {1, 0.5, false}, {0.5, 0, false}, {0.5, 0.5, true}};
  for (const auto& c : cases) EXPECT_EQ(inside(g, square.get(), c.x, c.y), c.in) << c.x << "," << c.y;
  // A null shape tests against the polygon given last.
  EXPECT_TRUE(inside(g, nullptr, 0.5, 0.5));
  // A missing point is no error: the answer is written as 0, over the 7, and the code stays 0.
  VARIANT_BOOL in = 7;
  g->PointInPolygon(square.get(), nullptr, &in);
  EXPECT_EQ(in, 0);
  EXPECT_EQ(lastError(g), 0);
  // A polyline empties the cache (213), after which every test is false.
  auto line = shape(gvSHP_POLYLINE, {{{0, 0}, {1, 1}}});
  EXPECT_FALSE(inside(g, line.get(), 0.5, 0.5));
  EXPECT_EQ(lastError(g), 213);
  // With nothing cached, a null shape gives a plain false with code 0 and not a refusal.
  EXPECT_FALSE(inside(g, nullptr, 0.5, 0.5));
  EXPECT_EQ(lastError(g), 0);

  // The inner ring runs counter-clockwise, which makes it a hole from 1 to 3. The centre (2, 2) is
  // outside, while (0.5, 2) lies between the outer edge and the hole. The second test passes no
  // shape, so it also shows that the cache was filled again after the polyline emptied it.
  auto holed = shape(gvSHP_POLYGONZ, {clockwiseSquare(0, 0, 4), {{1, 1}, {3, 1}, {3, 3}, {1, 3}, {1, 1}}});
  EXPECT_FALSE(inside(g, holed.get(), 2, 2));
  EXPECT_TRUE(inside(g, nullptr, 0.5, 2));
}

TEST_F(GeometryObjectsTest, MeasuresByShapeType) {
  IgvGeneric* g = generic_.get();
  auto line = shape(gvSHP_POLYLINEM, {{{0, 0}, {3, 4}}, {{3, 8}, {3, 10}}});
  auto cw = shape(gvSHP_POLYGON, {clockwiseSquare(2, 2, 1)});
  Points ccwPoints = clockwiseSquare(2, 2, 1);
  // A closed ring stays closed when reversed, as its first and last points are equal; only the
  // direction, and with it the sign of the area, changes.
  std::reverse(ccwPoints.begin(), ccwPoints.end());
  auto ccw = shape(gvSHP_POLYGON, {ccwPoints});
  double v = -1;
  g->get_Length(line.get(), &v);
  // 5 for the first part, 4 from (3, 4) to (3, 8), and 2 for the second part.
  EXPECT_DOUBLE_EQ(v, 11);  // the gap between the parts counts
  g->get_Perimeter(cw.get(), &v);
  EXPECT_DOUBLE_EQ(v, 4);
  EXPECT_DOUBLE_EQ(area(g, cw.get()), 1);
  EXPECT_DOUBLE_EQ(area(g, ccw.get()), -1);

  struct Refusal {
    const char* what;
    IgvShape* shape;
    int measure;  // 0 length, 1 perimeter, 2 area
    long code;
  } refusals[] = {{"length of a polygon", cw.get(), 0, 213}, {"perimeter of a line", line.get(), 1, 213},
                  {"area of a line", line.get(), 2, 213},    {"length of nothing", nullptr, 0, 2},
                  {"area of nothing", nullptr, 2, 2}};
  for (const auto& r : refusals) {
    // Reset before each call, so that the 0 expected below must have been written by the refused
    // call itself.
    v = -1;
    if (r.measure == 0) g->get_Length(r.shape, &v);
    if (r.measure == 1) g->get_Perimeter(r.shape, &v);
    if (r.measure == 2) g->get_Area(r.shape, &v);
    EXPECT_EQ(v, 0) << r.what;
    EXPECT_EQ(lastError(g), r.code) << r.what;
  }
}

// Both squares have area 4 and share the unit square from (1, 1) to (2, 2). That gives 1 for the
// intersection, 4 - 1 = 3 for the difference, 3 + 3 = 6 for the exclusive or and 4 + 4 - 1 = 7 for
// the union.
TEST_F(GeometryObjectsTest, ClipPolygonOperationsByArea) {
  IgvGeneric* g = generic_.get();
  auto a = shape(gvSHP_POLYGON, {clockwiseSquare(0, 0, 2)});
  auto b = shape(gvSHP_POLYGONZ, {clockwiseSquare(1, 1, 2)});
  struct Case {
    gvPolygonOperation op;
    double area;
  } cases[] = {{gvPOP_INTERSECTION, 1}, {gvPOP_DIFFERENCE, 3}, {gvPOP_EXCLUSIVEOR, 6}, {gvPOP_UNION, 7}};
  for (const auto& c : cases) {
    auto out = clip(g, c.op, a.get(), b.get());
    ASSERT_TRUE(out) << c.op;
    gvShpfileType type = gvSHP_NULLSHAPE;
    out->get_ShapeType(&type);
    // The result is a plain polygon although the second operand is a POLYGONZ.
    EXPECT_EQ(type, gvSHP_POLYGON);
    EXPECT_DOUBLE_EQ(area(g, out.get()), c.area) << c.op;
  }
  // Disjoint squares unite into one shape of two closed clockwise parts.
  auto far = shape(gvSHP_POLYGON, {clockwiseSquare(10, 10, 1)});
  auto both = clip(g, gvPOP_UNION, a.get(), far.get());
  ASSERT_TRUE(both);
  EXPECT_EQ(numParts(both.get()), 2);
  Points pts = planarPoints(*both.get());
  // Five points per ring, closing point included; the parts therefore start at 0 and 5.
  ASSERT_EQ(pts.size(), 10u);
  EXPECT_EQ(pts[0], pts[4]);
  EXPECT_EQ(pts[5], pts[9]);
  EXPECT_DOUBLE_EQ(area(g, both.get()), 5);
  // A hole comes back as a counter-clockwise part.
  auto inner = shape(gvSHP_POLYGON, {clockwiseSquare(0.5, 0.5, 1)});
  auto holed = clip(g, gvPOP_DIFFERENCE, a.get(), inner.get());
  ASSERT_TRUE(holed);
  EXPECT_EQ(numParts(holed.get()), 2);
  // 4 - 1: the sum comes out as 3 only because the hole runs against the outer ring and counts as
  // negative.
  EXPECT_DOUBLE_EQ(area(g, holed.get()), 3);
}

// A shape of the null type is a valid, empty operand, while a null pointer is refused with 2.
// Uniting two empty shapes still gives a shape, one without points.
TEST_F(GeometryObjectsTest, ClipPolygonNullShapesAndRefusals) {
  IgvGeneric* g = generic_.get();
  auto none1 = shape(gvSHP_NULLSHAPE, {});
  auto none2 = shape(gvSHP_NULLSHAPE, {});
  auto empty = clip(g, gvPOP_UNION, none1.get(), none2.get());
  ASSERT_TRUE(empty);
  LONG n = -1;
  empty->get_NumPoints(&n);
  EXPECT_EQ(n, 0);
  auto a = shape(gvSHP_POLYGON, {clockwiseSquare(0, 0, 2)});
  auto kept = clip(g, gvPOP_UNION, a.get(), none1.get());
  ASSERT_TRUE(kept);
  // Uniting with an empty shape keeps the square whole: four corners and the closing point.
  EXPECT_EQ(planarPoints(*kept.get()).size(), 5u);
  EXPECT_DOUBLE_EQ(area(g, kept.get()), 4);

  auto line = shape(gvSHP_POLYLINE, {{{0, 0}, {1, 1}}});
  EXPECT_FALSE(clip(g, gvPOP_UNION, a.get(), line.get()));
  EXPECT_EQ(lastError(g), 213);
  EXPECT_FALSE(clip(g, gvPOP_UNION, nullptr, a.get()));
  EXPECT_EQ(lastError(g), 2);
}

TEST_F(GeometryObjectsTest, RemoveColinearPointsRewritesPolygonFiles) {
  IgvGeneric* g = generic_.get();
  TempDir dir;
  auto file = make<IgvShapefile>("Gvfeature.gvShapefile");
  Bstr name(dir.file("thin.shp")), empty(u"");
  VARIANT_BOOL ok = 0;
  file->CreateNew(name.get(), gvSHP_POLYGON, &ok);
  ASSERT_EQ(ok, 1);
  // A square with a point on its left edge and one on a sloped corner cut.
  auto s = shape(gvSHP_POLYGON, {{{0.5, 0}, {0, 2.7}, {0, 4}, {2, 4}, {3, 5}, {4, 6}, {6, 6}, {6, 0}, {0.5, 0}}});
  LONG index = 0;
  file->EditInsertShape(s.get(), &index, &ok);
  file->StopEditingShapes(-1, nullptr, &ok);
  ASSERT_EQ(ok, 1);
  RecordingCallback progress;
  g->RemoveColinearPoints(file.get(), 0, &progress, &ok);
  EXPECT_EQ(ok, 1);
  ComPtr<IgvShape> out;
  file->get_Shape(0, out.put());
  Points thinned = planarPoints(*out.get());
  // Still nine points, as many as went in. The coordinates are whole: 0.5 comes back as 0, which
  // puts (0, 2.7) on the straight left edge, and it is dropped. The first point then stands twice
  // at the end. At tolerance 0 the sloped run keeps its middle point (3, 5).
  Points expected{{0, 0}, {0, 4}, {2, 4}, {3, 5}, {4, 6}, {6, 6}, {6, 0}, {0, 0}, {0, 0}};
  EXPECT_EQ(thinned, expected);
  EXPECT_EQ(progress.errorCodes(), std::vector<long>{});
  // A single shape already gives two reports.
  EXPECT_EQ(progress.percents(), (std::vector<long>{50, 100}));
  EXPECT_EQ(progress.events.back().message, "RemoveColinearPoints");

  // Above 0 the sloped run goes too.
  g->RemoveColinearPoints(file.get(), 0.01, nullptr, &ok);
  file->get_Shape(0, out.put());
  thinned = planarPoints(*out.get());
  EXPECT_EQ(std::count(thinned.begin(), thinned.end(), std::make_pair(3.0, 5.0)), 0);

  struct Refusal {
    gvShpfileType type;
    long code;
  } refusals[] = {{gvSHP_POLYGONZ, 201}, {gvSHP_POLYLINEM, 201}, {gvSHP_POINT, 202}};
  // The type of the file alone decides; none of these files holds a shape.
  for (const auto& r : refusals) {
    auto other = make<IgvShapefile>("Gvfeature.gvShapefile");
    other->CreateNew(empty.get(), r.type, &ok);
    g->RemoveColinearPoints(other.get(), 0, nullptr, &ok);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(lastError(g), r.code);
  }
  g->RemoveColinearPoints(nullptr, 0, nullptr, &ok);
  EXPECT_EQ(lastError(g), 2);
}

// Two 2 by 2 squares, one shifted right by 1, overlap in a strip of area 2, so their union is one
// part of area 4 + 4 - 2 = 6.
TEST_F(GeometryObjectsTest, ShapeMergeUnitesTwoShapesOfAFile) {
  auto file = make<IgvShapefile>("Gvfeature.gvShapefile");
  Bstr empty(u"");
  VARIANT_BOOL ok = 0;
  file->CreateNew(empty.get(), gvSHP_POLYGON, &ok);
  for (double x : {0.0, 1.0}) {
    auto s = shape(gvSHP_POLYGON, {clockwiseSquare(x, 0, 2)});
    LONG index = 99;
    file->EditInsertShape(s.get(), &index, &ok);
  }
  auto merger = make<IgvMerge>("Gvanalysis.gvMerge");
  ComPtr<IgvShape> united;
  merger->ShapeMerge(file.get(), 0, 1, nullptr, united.put());
  ASSERT_TRUE(united);
  EXPECT_EQ(numParts(united.get()), 1);
  EXPECT_DOUBLE_EQ(area(generic_.get(), united.get()), 6);
  // The file has shapes 0 and 1, so index 2 is refused with code 1, and united ends up empty
  // although it held the first result.
  merger->ShapeMerge(file.get(), 0, 2, nullptr, united.put());
  EXPECT_FALSE(united);
  EXPECT_EQ(lastError(merger.get()), 1);
  merger->ShapeMerge(nullptr, 0, 1, nullptr, united.put());
  EXPECT_EQ(lastError(merger.get()), 2);
}

}  // namespace
}  // namespace gv::test

// gvShape, gvPoint and gvBoundBox through their interfaces: shared point
// objects, the part list left out of step with the points, ShapeType
// adjusting the lists, index clamping handed back, Extents, SetBounds
// swapping.
#include "feature_objects.h"

namespace gv::test {
namespace {

// Builds shapes in memory and checks how they keep their point and part lists when types change,
// indices run out of range or arguments are missing. Each test makes its own objects, so no state
// passes between tests. A call is judged by what it hands back (flag, index, object or box), by
// the code from lastError and by the list lengths. The two helpers start from -1, so a getter that
// writes nothing cannot pass for an empty list.
class ShapeObjectTest : public FeatureObjectTest {
 protected:
  static LONG points(IgvShape* s) {
    LONG n = -1;
    s->get_NumPoints(&n);
    return n;
  }
  static LONG parts(IgvShape* s) {
    LONG n = -1;
    s->get_NumParts(&n);
    return n;
  }
};

TEST_F(ShapeObjectTest, MultipatchIsRefusedAndLeavesTheShapeUnchanged) {
  auto s = shapeWith(gvSHP_POLYLINE, {{0, 0}, {1, 1}});
  // 7 is neither of the flag's normal values, so the 0 below must have been written by Create.
  VARIANT_BOOL ok = 7;
  s->Create(gvSHP_MULTIPATCH, &ok);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(lastError(s.get()), 201);
  s->put_ShapeType(gvSHP_MULTIPATCH);
  EXPECT_EQ(lastError(s.get()), 201);
  gvShpfileType type = gvSHP_NULLSHAPE;
  s->get_ShapeType(&type);
  EXPECT_EQ(type, gvSHP_POLYLINE);
  EXPECT_EQ(points(s.get()), 2);
}

TEST_F(ShapeObjectTest, ShapeTypePutAdjustsTheLists) {
  struct Case {
    gvShpfileType to;
    LONG points, parts;
  };
  // Each case starts from three points and one part. Point types keep one point and no part, the
  // null type drops everything, and multipoints keep their points but lose the part.
  const Case cases[] = {
      {gvSHP_POINT, 1, 0},       {gvSHP_POINTM, 1, 0}, {gvSHP_NULLSHAPE, 0, 0},
      {gvSHP_MULTIPOINTZ, 3, 0}, {gvSHP_POLYGONZ, 3, 1},  // the line keeps its part
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    auto s = shapeWith(gvSHP_POLYLINE, {{0, 0}, {1, 1}, {2, 2}});
    s->put_ShapeType(c.to);
    EXPECT_EQ(points(s.get()), c.points);
    EXPECT_EQ(parts(s.get()), c.parts);
  }
  // Points without parts becoming a line or polygon type get a part at 0.
  auto m = shapeWith(gvSHP_MULTIPOINT, {{0, 0}, {1, 1}});
  // A multipoint has no part list, so the part found afterwards was made by the type change.
  m->put_ShapeType(gvSHP_POLYGONZ);
  ASSERT_EQ(parts(m.get()), 1);
  LONG start = -1;
  m->get_Part(0, &start);
  EXPECT_EQ(start, 0);
}

TEST_F(ShapeObjectTest, InsertPointClampsAndHandsTheIndexBack) {
  auto line = shapeWith(gvSHP_POLYLINE, {{0, 0}, {1, 1}});
  auto p = newPoint(9, 9);
  VARIANT_BOOL ok = 0;
  LONG at = -3;
  line->InsertPoint(p.get(), &at, &ok);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(at, 0);
  // The line holds three points after the first insertion, so 100 comes back as 3 and the point is
  // appended.
  at = 100;
  line->InsertPoint(p.get(), &at, &ok);
  EXPECT_EQ(at, 3);

  // A point shape takes points at 0 only; 5 clamps to the one point held.
  auto point = newShape(gvSHP_POINT);
  at = 0;
  point->InsertPoint(p.get(), &at, &ok);
  EXPECT_EQ(ok, 1);
  at = 5;
  point->InsertPoint(p.get(), &at, &ok);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(at, 1);
  EXPECT_EQ(lastError(point.get()), 202);

  struct Refusal {
    gvShpfileType type;
    bool nullPoint;
    long code;
  };
  // The null type and the uncast number 2 are refused for their type with 202. The polyline
  // accepts points, so its refusal comes from the missing point, with code 2.
  for (const Refusal& r : {Refusal{gvSHP_NULLSHAPE, false, 202}, Refusal{gvSHP_POLYLINE, true, 2},
                           Refusal{static_cast<gvShpfileType>(2), false, 202}}) {
    SCOPED_TRACE(r.type);
    auto s = newShape(r.type);
    at = 0;
    ok = 7;
    s->InsertPoint(r.nullPoint ? nullptr : p.get(), &at, &ok);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(lastError(s.get()), r.code);
    EXPECT_EQ(points(s.get()), 0);
  }
}

TEST_F(ShapeObjectTest, PointsAreSharedObjects) {
  auto s = newShape(gvSHP_MULTIPOINT);
  auto p = newPoint(1, 2);
  VARIANT_BOOL ok = 0;
  LONG at = 0;
  s->InsertPoint(p.get(), &at, &ok);
  p->put_X(5);  // the caller's object is the shape's point
  ComPtr<IgvPoint> stored;
  s->get_Point(0, stored.put());
  EXPECT_EQ(stored.get(), p.get());
  ComPtr<IgvBoundBox> box;
  // The point went in with x = 1, so an xMax of 5 shows that the extents are worked out from the
  // object's present coordinates.
  s->get_Extents(box.put());
  double xMax = 0;
  box->get_xMax(&xMax);
  EXPECT_EQ(xMax, 5);

  // Point put replaces it; a missing point is refused and the slot kept.
  auto q = newPoint(7, 7);
  s->put_Point(0, q.get());
  s->get_Point(0, stored.put());
  EXPECT_EQ(stored.get(), q.get());
  s->put_Point(0, nullptr);
  EXPECT_EQ(lastError(s.get()), 2);
  s->get_Point(0, stored.put());
  EXPECT_EQ(stored.get(), q.get());
  // One point is held, so index 1 is the first one out of range. It gives code 1, not the 2 of a
  // missing object.
  s->get_Point(1, stored.put());
  EXPECT_FALSE(stored);
  EXPECT_EQ(lastError(s.get()), 1);
}

TEST_F(ShapeObjectTest, PartsAreNotKeptInStepWithPoints) {
  auto s = shapeWith(gvSHP_POLYLINE, {{0, 0}, {1, 1}, {2, 2}});
  VARIANT_BOOL ok = 0;
  LONG part = 7;
  // The first argument is the point at which the part starts, the second its place in the part
  // list.
  s->InsertPart(2, &part, &ok);
  EXPECT_EQ(part, 1);  // clamped to NumParts
  // Deleting from the end keeps the second index valid. One point is left, while the new part
  // still starts at 2.
  s->DeletePoint(2, &ok);
  s->DeletePoint(1, &ok);
  LONG start = -1;
  s->get_Part(1, &start);
  EXPECT_EQ(start, 2);  // now beyond the last point
  s->get_Part(5, &start);
  EXPECT_EQ(lastError(s.get()), 1);
  s->DeletePart(0, &ok);
  EXPECT_EQ(parts(s.get()), 1);

  auto point = newShape(gvSHP_POINT);
  point->InsertPart(0, &part, &ok);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(lastError(point.get()), 202);
  point->DeletePart(0, &ok);
  EXPECT_EQ(lastError(point.get()), 202);
}

TEST_F(ShapeObjectTest, ExtentsAndBoxes) {
  // Vertices are given as x, y, z, m. The box takes z from -2 to 5, and the measures, 1 to 9, are
  // read by a call of their own.
  auto s = shapeWith(gvSHP_MULTIPOINTZ, {{3, 0, 5, 1}, {1, 4, -2, 9}, {7, 2, 0, 3}});
  ComPtr<IgvBoundBox> box;
  s->get_Extents(box.put());
  double b[6];
  box->GetBounds(&b[0], &b[1], &b[2], &b[3], &b[4], &b[5]);
  EXPECT_EQ(std::vector<double>(b, b + 6), (std::vector<double>{1, 0, -2, 7, 4, 5}));
  double mMin = 0, mMax = 0;
  box->GetMeasureBounds(&mMin, &mMax);
  EXPECT_EQ(mMin, 1);
  EXPECT_EQ(mMax, 9);

  auto empty = newShape(gvSHP_POLYGON);
  empty->get_Extents(box.put());
  box->GetBounds(&b[0], &b[1], &b[2], &b[3], &b[4], &b[5]);
  EXPECT_EQ(std::vector<double>(b, b + 6), std::vector<double>(6, 0));

  auto fresh = make<IgvBoundBox>("Gvfeature.gvBoundBox");
  // The minimums come first, then the maximums. Only x is reversed here (5 to 1) and must come
  // back as 1 to 5, as the measures 4 and -4 must come back as -4 to 4.
  fresh->SetBounds(5, 0, 0, 1, 2, 3);
  fresh->SetMeasureBounds(4, -4);
  double xMin = 0, xMax = 0;
  fresh->get_xMin(&xMin);
  fresh->get_xMax(&xMax);
  fresh->GetMeasureBounds(&mMin, &mMax);
  EXPECT_EQ(xMin, 1);
  EXPECT_EQ(xMax, 5);
  EXPECT_EQ(mMin, -4);
  EXPECT_EQ(mMax, 4);
}

}  // namespace
}  // namespace gv::test

/*
 * Checks polygon clipping by building closed rings, passing them to clipPolygons and measuring the
 * contours that come back. Each result is tested for success before it is read, since failure is a
 * separate outcome from an empty list. shapeRing turns a contour into a closed ring whose
 * direction tells outer from hole, and ringArea counts clockwise as positive, so one signed number
 * checks both size and direction.
 */
#include "geometry/clipping.h"

#include <gtest/gtest.h>

#include <cmath>

namespace gv::analysis::geometry {
namespace {

Ring square(double x0, double y0, double side) {  // clockwise, closed
  return {{x0, y0}, {x0, y0 + side}, {x0 + side, y0 + side}, {x0 + side, y0}, {x0, y0}};
}

// Holes come out of shapeRing with negative area, so a plain sum nets them off: an outer 16 and a
// hole of -4 give 12.
double netArea(const std::vector<Contour>& contours) {
  double total = 0;
  for (const Contour& c : contours) total += ringArea(shapeRing(c));
  return total;
}

TEST(Clipping, OperationsOnOverlappingSquaresByArea) {
  // 2 x 2 squares at (0,0) and (1,1): overlap 1, union 7, xor 6, difference 3.
  struct Case {
    ClipOperation op;
    double area;
  } cases[] = {{ClipOperation::intersection, 1}, {ClipOperation::unite, 7},
               {ClipOperation::exclusiveOr, 6}, {ClipOperation::difference, 3}};
  for (const auto& c : cases) {
    // Comparing net area leaves open how many contours the result is split into and where each one
    // starts.
    auto result = clipPolygons(c.op, {square(0, 0, 2)}, {square(1, 1, 2)});
    ASSERT_TRUE(result);
    EXPECT_DOUBLE_EQ(netArea(*result), c.area) << static_cast<int>(c.op);
  }
}

TEST(Clipping, UnionOfDisjointSquaresIsTwoClockwiseRings) {
  auto result = clipPolygons(ClipOperation::unite, {square(0, 0, 1)}, {square(5, 5, 1)});
  ASSERT_TRUE(result);
  ASSERT_EQ(result->size(), 2u);
  for (const Contour& c : *result) {
    EXPECT_FALSE(c.hole);
    Ring ring = shapeRing(c);
    ASSERT_EQ(ring.size(), 5u);
    EXPECT_EQ(ring.front().x, ring.back().x);
    EXPECT_EQ(ring.front().y, ring.back().y);
    EXPECT_DOUBLE_EQ(ringArea(ring), 1);  // clockwise
  }
}

TEST(Clipping, HoleComesBackCounterClockwise) {
  auto result = clipPolygons(ClipOperation::difference, {square(0, 0, 4)}, {square(1, 1, 2)});
  ASSERT_TRUE(result);
  ASSERT_EQ(result->size(), 2u);
  // The indexes rely on the outer contour coming before its hole.
  EXPECT_FALSE((*result)[0].hole);
  EXPECT_TRUE((*result)[1].hole);
  EXPECT_DOUBLE_EQ(ringArea(shapeRing((*result)[0])), 16);
  EXPECT_DOUBLE_EQ(ringArea(shapeRing((*result)[1])), -4);
}

TEST(Clipping, InputVerticesComeBackExactly) {
  // Coordinates with full 53-bit fractions at a large offset, and a tiny
  // polygon: scaling by a power of two must neither round nor overflow.
  for (double offset : {0.0, 1e-9, 123456.789012345678, 4.0e15, 1.0e300}) {
    // A zero offset would give a ring of no size, so 1/3 stands in, a value binary fractions
    // cannot hold exactly.
    double step = offset == 0 ? 1.0 / 3 : offset / 7;
    Ring a = {{offset, offset}, {offset, offset + step}, {offset + step, offset + step},
              {offset + step, offset}, {offset, offset}};
    auto result = clipPolygons(ClipOperation::unite, {a}, {});
    ASSERT_TRUE(result) << offset;
    ASSERT_EQ(result->size(), 1u) << offset;
    // The match is exact, with no tolerance, and runs one way: every output vertex must be an
    // input vertex.
    for (const XY& out : (*result)[0].points) {
      bool found = false;
      for (const XY& in : a) found = found || (in.x == out.x && in.y == out.y);
      EXPECT_TRUE(found) << offset << ": " << out.x << ", " << out.y;
    }
  }
}

TEST(Clipping, EmptyInputsAndNonFiniteCoordinates) {
  auto none = clipPolygons(ClipOperation::unite, {}, {});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  Ring bad = square(0, 0, 1);
  // Corner 2 is neither the first nor the closing point, so the ring stays closed and only the
  // non-finite value can cause the refusal.
  bad[2].x = std::nan("");
  EXPECT_FALSE(clipPolygons(ClipOperation::unite, {bad}, {}));
  bad[2].x = INFINITY;
  EXPECT_FALSE(clipPolygons(ClipOperation::intersection, {square(0, 0, 1)}, {bad}));
}

TEST(Clipping, DirectionFollowsTheWholeRing) {
  // Counter-clockwise outer contours become clockwise, clockwise holes
  // counter-clockwise, also for an L whose first corner is its reflex one.
  struct Case {
    Contour contour;
    // Signed area expected after shapeRing. The L is a 2 x 2 square less a 1 x 1 corner, so 3; the
    // triangle has legs of 2, so 2.
    double area;
  } cases[] = {
      {{{{0, 0}, {2, 0}, {2, 2}, {0, 2}}, false}, 4},
      {{{{0, 0}, {0, 2}, {2, 2}, {2, 0}}, false}, 4},
      {{{{0, 0}, {0, 2}, {2, 2}, {2, 0}}, true}, -4},
      {{{{1, 1}, {1, 2}, {0, 2}, {0, 0}, {2, 0}, {2, 1}}, false}, 3},
      {{{{1, 1}, {3, 1}, {3, 3}}, false}, 2},
  };
  for (const auto& c : cases) {
    Ring ring = shapeRing(c.contour);
    // These contours are listed open, so the ring gains one point, the repeated first.
    ASSERT_EQ(ring.size(), c.contour.points.size() + 1);
    EXPECT_EQ(ring.front().x, ring.back().x);
    EXPECT_EQ(ring.front().y, ring.back().y);
    EXPECT_DOUBLE_EQ(ringArea(ring), c.area) << c.contour.points.size();
  }
}

}  // namespace
}  // namespace gv::analysis::geometry

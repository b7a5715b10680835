/*
 * Pins down which points pointInPolygon counts as inside, on edges and corners, in holes and with
 * several rings. Left and top edges belong to the square, right and bottom edges do not, and of
 * the corners only the top left is in.
 */
#include "geometry/point_in_polygon.h"

#include <gtest/gtest.h>

namespace gv::analysis::geometry {
namespace {

// After the points and part starts come the box limits: least x, greatest x, least y, greatest y.
Polygon unitSquare() {
  return {{{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}}, {0}, 0, 1, 0, 1};
}

TEST(PointInPolygon, UnitSquareBoundaries) {
  struct Case {
    double x, y;
    bool inside;
  } cases[] = {
      {0.5, 0.5, true}, {0, 0.5, true},  {0.5, 1, true},   {1, 0.5, false},
      {0.5, 0, false},  {0, 1, true},    {0, 0, false},    {1, 1, false},
      {1, 0, false},    {-0.1, 0.5, false}, {0.5, 1.1, false},
  };
  Polygon square = unitSquare();
  for (const auto& c : cases)
    EXPECT_EQ(pointInPolygon(square, c.x, c.y), c.inside) << "(" << c.x << ", " << c.y << ")";
}

TEST(PointInPolygon, HoleAndSecondOuterRing) {
  // 0..4 square with a 1..3 hole, and a separate ring 10..11.
  Polygon p{{{0, 0}, {0, 4}, {4, 4}, {4, 0}, {0, 0},
             {1, 1}, {3, 1}, {3, 3}, {1, 3}, {1, 1},
             {10, 0}, {10, 1}, {11, 1}, {11, 0}, {10, 0}},
            {0, 5, 10}, 0, 11, 0, 4};
  EXPECT_FALSE(pointInPolygon(p, 2, 2));    // in the hole
  EXPECT_TRUE(pointInPolygon(p, 0.5, 2));   // between ring and hole
  EXPECT_TRUE(pointInPolygon(p, 10.5, 0.5));
  EXPECT_FALSE(pointInPolygon(p, 7, 0.5));  // inside the box, in no ring
}

TEST(PointInPolygon, NoPartsHoldNothing) {
  Polygon p = unitSquare();
  // The points and box stay, so (0.5, 0.5) is still within the box and only the missing part list
  // can make the answer false.
  p.parts.clear();
  EXPECT_FALSE(pointInPolygon(p, 0.5, 0.5));
}

}  // namespace
}  // namespace gv::analysis::geometry

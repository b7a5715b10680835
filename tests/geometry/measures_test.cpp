#include "geometry/measures.h"

#include <gtest/gtest.h>

#include <vector>

namespace gv::analysis::geometry {
namespace {

const std::vector<XY> kClockwiseSquare{{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}};
const std::vector<XY> kCounterSquare{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};

TEST(Measures, PathLengthRunsAcrossParts) {
  // Two parts of a polyline, (0,0)-(3,4) and (3,8)-(3,10): the 4-long gap counts.
  std::vector<XY> points{{0, 0}, {3, 4}, {3, 8}, {3, 10}};
  EXPECT_DOUBLE_EQ(pathLength(points), 5 + 4 + 2);
  EXPECT_DOUBLE_EQ(pathLength(std::vector<XY>{{7, 7}}), 0);
  EXPECT_DOUBLE_EQ(pathLength({}), 0);
  EXPECT_DOUBLE_EQ(pathLength(kClockwiseSquare), 4);  // no closing step added
}

TEST(Measures, SignedAreaFollowsRingDirection) {
  std::vector<long> onePart{0};
  EXPECT_DOUBLE_EQ(shapeArea(kClockwiseSquare, onePart), 1);
  EXPECT_DOUBLE_EQ(shapeArea(kCounterSquare, onePart), -1);
  EXPECT_DOUBLE_EQ(shapeArea(kClockwiseSquare, {}), 0);  // no parts, no rings
}

TEST(Measures, HoleIsSubtractedAndPartsStayApart) {
  // 4 x 4 clockwise outer ring with a counter-clockwise 2 x 2 hole: net 12.
  std::vector<XY> points{{0, 0}, {0, 4}, {4, 4}, {4, 0}, {0, 0},
                         {1, 1}, {3, 1}, {3, 3}, {1, 3}, {1, 1}};
  std::vector<long> parts{0, 5};
  EXPECT_DOUBLE_EQ(shapeArea(points, parts), 12);
  // The step between the rings adds nothing even though it is not horizontal.
  EXPECT_DOUBLE_EQ(ringArea(std::span(points).subspan(0, 5)), 16);
}

// The same clockwise unit square below the x axis, across it, and without
// its closing vertex: summing |y0 + y1| once gave -1 and 0 for the first
// two, and a ring left open an area that depended on where it lay.
TEST(Measures, SignedAreaDoesNotDependOnWhereTheRingLies) {
  const std::vector<XY> rings[] = {{{0, -1}, {0, 0}, {1, 0}, {1, -1}, {0, -1}},
                                   {{0, -0.5}, {0, 0.5}, {1, 0.5}, {1, -0.5}, {0, -0.5}},
                                   {{5, 7}, {5, 8}, {6, 8}, {6, 7}}};
  for (const auto& ring : rings) EXPECT_DOUBLE_EQ(ringArea(ring), 1) << ring[0].x << " " << ring[0].y;
  EXPECT_DOUBLE_EQ(ringArea(std::vector<XY>{{0, 3}, {2, 5}}), 0);  // two points enclose nothing
}

TEST(Measures, PartStartsOutOfOrderOrRangeGiveEmptyOrClampedRings) {
  struct Case {
    std::vector<long> parts;
    std::size_t index;
    std::size_t first, last;
  } cases[] = {
      {{0, 3}, 0, 0, 3}, {{0, 3}, 1, 3, 5}, {{-2}, 0, 0, 5},
      {{4, 1}, 0, 4, 4}, {{9}, 0, 5, 5},   {{0, 99}, 0, 0, 5},
  };
  for (const auto& c : cases) {
    auto [first, last] = partRange(c.parts, c.index, 5);
    EXPECT_EQ(first, c.first) << c.parts[0] << " part " << c.index;
    EXPECT_EQ(last, c.last) << c.parts[0] << " part " << c.index;
  }
}

}  // namespace
}  // namespace gv::analysis::geometry

#include "geometry/colinear.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace gv::analysis::geometry {
namespace {

TEST(Colinear, SlopeDifferenceTest) {
  struct Case {
    IntXY prev, next, vertex;
    double tolerance;
    bool expected;
  } cases[] = {
      {{0, 0}, {0, 5}, {0, 2}, 0, true},     // shared column, vertex on it
      {{0, 0}, {0, 5}, {1, 2}, 0, false},    // shared column, vertex off it
      {{0, 0}, {4, 0}, {2, 0}, 0, true},     // horizontal: both slopes 0
      {{0, 0}, {4, 0}, {4, 3}, 0, false},    // next above vertex (c = e)
      {{0, 0}, {4, 4}, {2, 2}, 0, false},    // sloped run needs a tolerance
      {{0, 0}, {4, 4}, {2, 2}, 0.5, true},
      {{0, 0}, {4, 4}, {2, 1}, 0.5, false},  // slopes 1 and 1.5
      {{0, 0}, {4, 4}, {2, 1}, 0.6, true},
      {{0, 4}, {4, 0}, {2, 2}, 0.1, true},   // both negative
      {{0, 0}, {4, 4}, {2, 5}, 10, false},   // slopes of opposite signs
  };
  for (const auto& c : cases)
    EXPECT_EQ(colinear(c.prev, c.next, c.vertex, c.tolerance), c.expected)
        << c.vertex.x << "," << c.vertex.y << " t=" << c.tolerance;
}

std::vector<IntXY> thin(const std::vector<std::vector<XY>>& shapes, double tolerance, std::size_t which) {
  ColinearThinning thinning(tolerance);
  for (const auto& s : shapes) thinning.analyse(s);
  return thinning.rewrite(shapes[which]);
}

TEST(Colinear, ToleranceZeroRemovesOnlyAxisRunsAndTruncates) {
  // Clockwise square 0..4 with a midpoint on the left edge and one on a
  // sloped cut; coordinates carry fractions that are truncated.
  std::vector<XY> ring{{0.7, 0}, {0, 2.9}, {0, 4}, {3, 4}, {4, 3}, {4, 0}, {0.2, 0}};
  auto at0 = thin({ring}, 0, 0);
  // (0,2) lies on the vertical run and goes; the second visit of (0,0) finds
  // it a corner, so it stays, and the copy of the first kept pair repeats it.
  std::vector<IntXY> expected0{{0, 0}, {0, 4}, {3, 4}, {4, 3}, {4, 0}, {0, 0}, {0, 0}};
  EXPECT_EQ(at0, expected0);

  std::vector<XY> sloped{{0, 0}, {0, 4}, {2, 6}, {4, 8}, {8, 8}, {8, 0}, {0, 0}};
  auto keep = thin({sloped}, 0, 0);
  EXPECT_NE(std::find(keep.begin(), keep.end(), IntXY{2, 6}), keep.end());
  auto thinned = thin({sloped}, 0.5, 0);
  EXPECT_EQ(std::find(thinned.begin(), thinned.end(), IntXY{2, 6}), thinned.end());
}

TEST(Colinear, MapCoversTheWholeFile) {
  // (2, 0) is colinear in the first shape but a corner of the second: once a
  // visit finds it not colinear it is kept everywhere.
  std::vector<XY> a{{0, 0}, {2, 0}, {4, 0}, {4, -2}, {0, -2}, {0, 0}};
  std::vector<XY> b{{2, 0}, {2, 2}, {6, 2}, {6, 0}, {2, 0}};
  auto first = thin({a, b}, 0, 0);
  EXPECT_NE(std::find(first.begin(), first.end(), IntXY{2, 0}), first.end());
  auto alone = thin({a}, 0, 0);
  EXPECT_EQ(std::find(alone.begin(), alone.end(), IntXY{2, 0}), alone.end());
}

TEST(Colinear, TruncationSaturatesInsteadOfOverflowing) {
  EXPECT_EQ(truncateToInt32(-2.9), -2);
  EXPECT_EQ(truncateToInt32(1e12), INT32_MAX);
  EXPECT_EQ(truncateToInt32(-1e12), INT32_MIN);
  EXPECT_EQ(truncateToInt32(std::nan("")), 0);
}

}  // namespace
}  // namespace gv::analysis::geometry

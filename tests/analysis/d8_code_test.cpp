// The D8 code: offsets and codes agree both ways, far targets take their
// general direction, and non-directions have no neighbour.
#include <gtest/gtest.h>

#include "d8/d8_code.h"

namespace d8 = gv::analysis::d8;

TEST(D8Code, CodesAndOffsetsCounterClockwiseFromEast) {
  const struct {
    int code, column, row;
  } table[] = {{1, 1, 0}, {2, 1, -1}, {3, 0, -1}, {4, -1, -1},
               {5, -1, 0}, {6, -1, 1}, {7, 0, 1}, {8, 1, 1}};
  for (const auto& t : table) {
    EXPECT_EQ(d8::offsetOf(t.code).column, t.column) << t.code;
    EXPECT_EQ(d8::offsetOf(t.code).row, t.row) << t.code;
    EXPECT_EQ(d8::codeOf(t.column, t.row), t.code);
    EXPECT_EQ(d8::codeOf(7 * t.column, 3 * t.row), t.code) << "general direction";
  }
  EXPECT_EQ(d8::codeOf(0, 0), 0);
  EXPECT_EQ(d8::offsetOf(d8::kNone).column, 0);
  EXPECT_EQ(d8::offsetOf(9).row, 0);
  EXPECT_FALSE(d8::isDirection(0));
  EXPECT_EQ(d8::offsetOf(d8::kSouthEast).column, 1);
  EXPECT_EQ(d8::offsetOf(d8::kNorthWest).row, -1);
}

// The hashed meeting-point search gives exactly the first match of a scan
// over the list in creation order, the window being square.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "network/meeting_points.h"

namespace {

struct P {
  double x, y;
};

long scan(std::vector<P>& list, double x, double y, double tolerance) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (std::fabs(list[i].x - x) <= tolerance && std::fabs(list[i].y - y) <= tolerance)
      return static_cast<long>(i);
  list.push_back({x, y});
  return static_cast<long>(list.size()) - 1;
}

TEST(MeetingPoints, SameAsTheListScan) {
  for (double tolerance : {0.0, 1e-9, 0.5, 1.0, 3.0}) {
    SCOPED_TRACE(tolerance);
    std::mt19937 random(7);
    // Coordinates on a coarse lattice so that many ends lie exactly on the
    // window's edge, and negative ones so that cells below zero are used.
    std::uniform_int_distribution<int> coordinate(-40, 40);
    gv::analysis::network::MeetingPoints hashed(tolerance);
    std::vector<P> list;
    for (int i = 0; i < 4000; ++i) {
      const double x = coordinate(random) * 0.25, y = coordinate(random) * 0.25;
      ASSERT_EQ(hashed.match(x, y), scan(list, x, y, tolerance)) << i;
    }
    EXPECT_EQ(hashed.count(), static_cast<long>(list.size()));
  }
}

}  // namespace

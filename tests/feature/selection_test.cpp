// Selection over shapes held as plain records: the box growth, the point
// query, the per-family box tests and the segment and crossing tests.
#include <gtest/gtest.h>

#include "format/selection.h"
#include "format/shape_record.h"

namespace gv::test {
namespace {

namespace format = gv::feature::format;
using Points = std::vector<std::pair<double, double>>;

class RecordSource final : public format::SelectionSource {
 public:
  void add(std::int32_t type, std::vector<std::int32_t> parts, const Points& xy) {
    format::ShapeRecord r;
    r.type = type;
    r.parts = std::move(parts);
    for (auto [x, y] : xy) r.points.push_back({x, y, 0, 0});
    shapes_.push_back(r);
  }
  long count() override { return static_cast<long>(shapes_.size()); }
  bool bounds(long i, std::int32_t& type, format::Box& box) override {
    const auto& s = shapes_[static_cast<std::size_t>(i)];
    type = s.type;
    if (s.points.empty()) return false;
    const auto e = format::extentsOf(s.points.data(), s.points.size());
    box = {e.xMin, e.yMin, e.xMax, e.yMax};
    return true;
  }
  bool vertices(long i, std::vector<std::int32_t>& parts, std::vector<double>& xs, std::vector<double>& ys) override {
    const auto& s = shapes_[static_cast<std::size_t>(i)];
    parts = s.parts;
    for (const auto& p : s.points) xs.push_back(p.x), ys.push_back(p.y);
    return true;
  }

 private:
  std::vector<format::ShapeRecord> shapes_;
};

std::vector<std::int32_t> select(RecordSource& s, std::int32_t type, format::Box b, double tolerance = 0,
                                 long mode = 0) {
  return format::selectShapes(s, type, b, tolerance, mode);
}
using Ids = std::vector<std::int32_t>;

const Points kSquare = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};

TEST(SelectionTest, PointFilesSelectByBoxInBothModesAndToleranceGrowsTheBox) {
  RecordSource points;
  points.add(1, {}, {{0.9, 0.9}});
  points.add(1, {}, {{1.1, 0}});
  points.add(1, {}, {{-1, -1}});
  for (long mode : {0L, 1L, 2L}) {
    SCOPED_TRACE(mode);
    // Tolerance 2 turns the point (0, 0) into the box (-1, -1)-(1, 1).
    EXPECT_EQ(select(points, 1, {0, 0, 0, 0}, 2, mode), (Ids{0, 2}));
    EXPECT_EQ(select(points, 1, {1, -1, 2, 1}, 0, mode), (Ids{1}));
  }
  // Without tolerance the point query selects nothing outside polygons.
  EXPECT_EQ(select(points, 1, {0.9, 0.9, 0.9, 0.9}), Ids{});
}

TEST(SelectionTest, PointQueriesHitPolygonsOnly) {
  RecordSource polygons;
  // An outer ring with a hole, then a plain square beside it.
  Points withHole = kSquare;
  const Points hole = {{4, 4}, {6, 4}, {6, 6}, {4, 6}, {4, 4}};
  withHole.insert(withHole.end(), hole.begin(), hole.end());
  polygons.add(5, {0, 5}, withHole);
  polygons.add(5, {0}, {{20, 0}, {20, 10}, {30, 10}, {30, 0}, {20, 0}});
  EXPECT_EQ(select(polygons, 5, {2, 2, 2, 2}), Ids{0});
  EXPECT_EQ(select(polygons, 5, {5, 5, 5, 5}), Ids{});  // inside the hole
  EXPECT_EQ(select(polygons, 5, {25, 5, 25, 5}), Ids{1});
  EXPECT_EQ(select(polygons, 5, {15, 5, 15, 5}), Ids{});

  RecordSource lines;
  lines.add(3, {0}, {{0, 0}, {10, 10}});
  EXPECT_EQ(select(lines, 3, {5, 5, 5, 5}), Ids{});
}

TEST(SelectionTest, BoxInsideAPolygonSelectsItThroughTheCornersAndGoesOn) {
  RecordSource polygons;
  polygons.add(5, {0}, kSquare);
  polygons.add(5, {0}, {{3, 3}, {3, 4}, {4, 4}, {4, 3}, {3, 3}});  // inside the query box
  polygons.add(5, {0}, {{50, 50}, {50, 60}, {60, 60}, {50, 50}});
  EXPECT_EQ(select(polygons, 5, {2, 2, 5, 5}), (Ids{0, 1}));
  // Inclusion takes only shapes whose bounds lie inside the box.
  EXPECT_EQ(select(polygons, 5, {2, 2, 5, 5}, 0, 1), Ids{1});
  // Any other mode selects nothing.
  EXPECT_EQ(select(polygons, 5, {2, 2, 5, 5}, 0, 2), Ids{});
}

TEST(SelectionTest, LinesAreWalkedAcrossTheirParts) {
  RecordSource lines;
  // Part 1 ends left of the box, part 2 starts right of it; neither part
  // meets the box, the step between them does.
  lines.add(3, {0, 2}, {{-10, 5}, {-5, 5}, {15, 5}, {20, 5}});
  lines.add(3, {0}, {{-10, 20}, {20, 20}});
  EXPECT_EQ(select(lines, 3, {0, 0, 10, 10}), Ids{0});
  // Polygons are walked part by part: the same vertices as a polygon miss.
  RecordSource polygons;
  polygons.add(5, {0, 2}, {{-10, 5}, {-5, 5}, {15, 5}, {20, 5}});
  EXPECT_EQ(select(polygons, 5, {0, 0, 10, 10}), Ids{});
}

TEST(SelectionTest, MultipointsMeetTheBoxWithAnyVertex) {
  RecordSource multipoints;
  multipoints.add(8, {}, {{-5, -5}, {5, 5}, {50, 50}});
  multipoints.add(8, {}, {{-5, -5}, {50, 50}});
  EXPECT_EQ(select(multipoints, 8, {0, 0, 10, 10}), Ids{0});
  EXPECT_EQ(select(multipoints, 8, {0, 0, 10, 10}, 0, 1), Ids{});
}

TEST(SelectionTest, SegmentTestCases) {
  const format::Box box{0, 0, 10, 10};
  struct Case {
    const char* what;
    double x0, y0, x1, y1, tolerance;
    bool hit;
  };
  const Case cases[] = {
      {"above", -5, 11, 15, 12, 0, false},
      {"first end inside", 5, 5, 50, 50, 0, true},
      {"below", -5, -1, 15, -2, 0, false},
      {"right of the box", 11, -5, 12, 15, 0, false},
      {"horizontal through the band", -5, 5, 15, 5, 0, true},
      {"vertical through the band", 5, -5, 5, 15, 0, true},
      {"nearly horizontal within the tolerance", -5, 5, 15, 5.5, 1, true},
      {"diagonal through the box", -5, -5, 15, 15, 0, true},
      {"diagonal past a corner", 8, -5, 15, 2, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(format::segmentMeetsBox(c.x0, c.y0, c.x1, c.y1, box, c.tolerance, 5, 5), c.hit);
  }
}

}  // namespace
}  // namespace gv::test

// Meeting points of segment ends: two ends meet when they lie within the
// tolerance of each other on both axes (a square window). A point joins the
// first meeting point, in order of creation, whose window holds it. Points
// are hashed into square cells of the tolerance's size, so every candidate
// lies in the 3 x 3 cells around a point and the search is the list scan's
// result without scanning the list.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace gv::analysis::network {

class MeetingPoints {
 public:
  explicit MeetingPoints(double tolerance);

  // Index of the meeting point of (x, y), created when none matches.
  long match(double x, double y);
  double x(long index) const { return points_[index].x; }
  double y(long index) const { return points_[index].y; }
  long count() const { return static_cast<long>(points_.size()); }

 private:
  struct Point {
    double x, y;
  };
  std::int64_t cellOf(double v) const;
  static std::uint64_t key(std::int64_t cx, std::int64_t cy) {
    return static_cast<std::uint64_t>(cx) * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(cy);
  }

  double tolerance_;
  double cellSize_;
  std::vector<Point> points_;
  std::unordered_map<std::uint64_t, std::vector<long>> cells_;
};

}  // namespace gv::analysis::network

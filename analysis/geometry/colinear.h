// Thinning of colinear vertices on integer coordinates. Every vertex is
// entered into one map keyed by its coordinates truncated toward zero, for
// the whole file: a coordinate is removable while every visit finds it
// colinear with its ring neighbours, and kept for good once one visit does
// not (or when it was seen three times or more).
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <utility>
#include <vector>

#include "geometry/measures.h"

namespace gv::analysis::geometry {

struct IntXY {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend auto operator<=>(const IntXY&, const IntXY&) = default;
};

// Truncation toward zero; values beyond the 32-bit range saturate and a
// value that is not a number becomes 0, so no coordinate is undefined.
std::int32_t truncateToInt32(double value);

// The slope-difference test for prev = (a, b), next = (c, d), vertex = (e, f).
bool colinear(IntXY prev, IntXY next, IntXY vertex, double tolerance);

class ColinearThinning {
 public:
  explicit ColinearThinning(double tolerance) : tolerance_(tolerance) {}

  // Enters every vertex of one shape; prev and next wrap around the shape's
  // whole point list.
  void analyse(std::span<const XY> points);

  // The integer points that replace a shape's points: those whose entry is
  // not removable or was seen three times or more, in point order, followed
  // by a copy of the first of them (nothing when none is kept).
  std::vector<IntXY> rewrite(std::span<const XY> points) const;

 private:
  struct Entry {
    long count = 0;
    bool removable = false;
    bool eligible = true;
  };
  double tolerance_;
  std::map<IntXY, Entry> vertices_;
};

}  // namespace gv::analysis::geometry

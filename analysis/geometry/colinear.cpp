/*
 * Thinning takes two passes: analyse records a verdict per truncated coordinate in one map, and
 * rewrite reads it without changing it. Run analyse over all shapes before the first rewrite,
 * since a later shape can still turn a shared coordinate from removable to kept. Both truncate
 * alike, so their keys match.
 */
#include "geometry/colinear.h"

#include <cmath>
#include <limits>

namespace gv::analysis::geometry {

std::int32_t truncateToInt32(double value) {
  if (std::isnan(value)) return 0;
  constexpr double lo = std::numeric_limits<std::int32_t>::min();
  constexpr double hi = std::numeric_limits<std::int32_t>::max();
  // Limits are tested before the cast because converting an out-of-range double to an integer is
  // undefined.
  if (value <= lo) return std::numeric_limits<std::int32_t>::min();
  if (value >= hi) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value);
}

namespace {

IntXY truncated(const XY& p) { return {truncateToInt32(p.x), truncateToInt32(p.y)}; }

}  // namespace

bool colinear(IntXY prev, IntXY next, IntXY vertex, double tolerance) {
  const double a = prev.x, b = prev.y, c = next.x, d = next.y, e = vertex.x, f = vertex.y;
  if (c == a) return e == a;
  if (c == e) return false;
  double s1 = (d - b) / (c - a);
  double s2 = (d - f) / (c - e);
  // Slopes of opposite sign fail at any tolerance, and a zero slope matches only zero. For prev
  // (0, 0), vertex (5, 1), next (10, 3), s1 = 0.3 and s2 = 0.4, colinear at tolerance 0.2.
  if ((s1 > 0 && s2 > 0) || (s1 < 0 && s2 < 0)) return std::fabs(s1 - s2) < tolerance;
  return s1 == 0 && s2 == 0;
}

void ColinearThinning::analyse(std::span<const XY> points) {
  const std::size_t n = points.size();
  for (std::size_t k = 0; k < n; ++k) {
    IntXY vertex = truncated(points[k]);
    IntXY prev = truncated(points[k == 0 ? n - 1 : k - 1]);
    IntXY next = truncated(points[k + 1 == n ? 0 : k + 1]);
    auto [it, inserted] = vertices_.try_emplace(vertex);
    Entry& entry = it->second;
    // The first visit leaves 0, so a third visit gives 2.
    if (!inserted) ++entry.count;
    if (!entry.eligible) continue;
    if (colinear(prev, next, vertex, tolerance_)) {
      entry.removable = true;
    } else {
      entry.removable = false;
      entry.eligible = false;
    }
  }
}

std::vector<IntXY> ColinearThinning::rewrite(std::span<const XY> points) const {
  std::vector<IntXY> kept;
  for (const XY& p : points) {
    IntXY vertex = truncated(p);
    auto it = vertices_.find(vertex);
    // A shape analysed by this object always has its entries; one that was
    // not keeps its points.
    if (it == vertices_.end() || !it->second.removable || it->second.count > 1)
      kept.push_back(vertex);
  }
  if (!kept.empty()) kept.push_back(kept.front());
  return kept;
}

}  // namespace gv::analysis::geometry

#include "network/meeting_points.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace gv::analysis::network {

// Any cell at least as large as the tolerance finds every match; a floor
// keeps cells of a tiny tolerance from being so small that real coordinates
// overflow the cell numbers and crowd into the outermost cells (one long
// list scanned for every point).
MeetingPoints::MeetingPoints(double tolerance)
    : tolerance_(tolerance),
      cellSize_(tolerance > 0 && std::isfinite(tolerance) ? std::max(tolerance, 1e-6) : 1.0) {}

std::int64_t MeetingPoints::cellOf(double v) const {
  const double c = std::floor(v / cellSize_);
  // Far-off or non-finite coordinates share the outermost cells; the window
  // test below still decides every match exactly.
  constexpr double kLimit = 4.0e18;
  if (!(c > -kLimit)) return std::numeric_limits<std::int64_t>::min() / 2;
  if (!(c < kLimit)) return std::numeric_limits<std::int64_t>::max() / 2;
  return static_cast<std::int64_t>(c);
}

long MeetingPoints::match(double x, double y) {
  const std::int64_t cx = cellOf(x), cy = cellOf(y);
  long best = -1;
  if (tolerance_ >= 0) {
    for (std::int64_t dx = -1; dx <= 1; ++dx)
      for (std::int64_t dy = -1; dy <= 1; ++dy) {
        auto found = cells_.find(key(cx + dx, cy + dy));
        if (found == cells_.end()) continue;
        for (long index : found->second) {
          if (best >= 0 && index >= best) break;  // lists grow in creation order
          const Point& p = points_[index];
          if (std::fabs(p.x - x) <= tolerance_ && std::fabs(p.y - y) <= tolerance_) best = index;
        }
      }
  }
  if (best >= 0) return best;
  points_.push_back({x, y});
  const long index = static_cast<long>(points_.size()) - 1;
  cells_[key(cx, cy)].push_back(index);
  return index;
}

}  // namespace gv::analysis::network

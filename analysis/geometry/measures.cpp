#include "geometry/measures.h"

#include <algorithm>
#include <cmath>

namespace gv::analysis::geometry {

double pathLength(std::span<const XY> points) {
  double total = 0;
  // sqrt(dx * dx + dy * dy) as the rules write it (hypot may differ in the
  // last bit, and lengths are compared to the bit).
  for (std::size_t k = 1; k < points.size(); ++k) {
    const double dx = points[k].x - points[k - 1].x, dy = points[k].y - points[k - 1].y;
    total += std::sqrt(dx * dx + dy * dy);
  }
  return total;
}

std::pair<std::size_t, std::size_t> partRange(std::span<const long> partStarts, std::size_t index,
                                              std::size_t pointCount) {
  auto clamp = [pointCount](long start) {
    if (start <= 0) return std::size_t{0};
    return std::min(static_cast<std::size_t>(start), pointCount);
  };
  std::size_t first = clamp(partStarts[index]);
  std::size_t last = index + 1 < partStarts.size() ? clamp(partStarts[index + 1]) : pointCount;
  return {first, std::max(first, last)};
}

double ringArea(std::span<const XY> ring) {
  if (ring.empty()) return 0;
  double sum = 0;
  for (std::size_t k = 1; k < ring.size(); ++k) sum += (ring[k].x - ring[k - 1].x) * (ring[k - 1].y + ring[k].y) / 2;
  // Zero for a closed ring.
  sum += (ring.front().x - ring.back().x) * (ring.back().y + ring.front().y) / 2;
  return sum;
}

double shapeArea(std::span<const XY> points, std::span<const long> partStarts) {
  double total = 0;
  for (std::size_t i = 0; i < partStarts.size(); ++i) {
    auto [first, last] = partRange(partStarts, i, points.size());
    total += ringArea(points.subspan(first, last - first));
  }
  return total;
}

}  // namespace gv::analysis::geometry

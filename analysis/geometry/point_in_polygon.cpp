/*
 * Counts, part by part, the edges that cross a ray running from the point towards larger x, then
 * combines the parts by parity.
 */
#include "geometry/point_in_polygon.h"

namespace gv::analysis::geometry {
namespace {

int side(double d) { return d >= 0 ? 1 : -1; }

bool crosses(const XY& a, const XY& b, double px, double py) {
  double dx1 = a.x - px, dy1 = a.y - py, dx2 = b.x - px, dy2 = b.y - py;
  // Past this line dy1 and dy2 differ, so the division below never has a zero divisor.
  if (side(dy1) == side(dy2)) return false;
  if (dx1 > 0 && dx2 > 0) return true;
  if (dx1 <= 0 && dx2 <= 0) return false;
  // The edge's x on the ray, relative to the point: (2, -1) to (-1, 2) gives 2 - 1 = 1, a
  // crossing.
  return dx1 - dy1 * (dx2 - dx1) / (dy2 - dy1) > 0;
}

}  // namespace

bool pointInPolygon(const Polygon& polygon, double px, double py) {
  if (px < polygon.xMin || px > polygon.xMax || py < polygon.yMin || py > polygon.yMax)
    return false;
  int partsHolding = 0;
  for (std::size_t i = 0; i < polygon.parts.size(); ++i) {
    auto [first, last] = partRange(polygon.parts, i, polygon.points.size());
    int crossings = 0;
    for (std::size_t k = first; k + 1 < last; ++k)
      if (crosses(polygon.points[k], polygon.points[k + 1], px, py)) ++crossings;
    if (crossings % 2 == 1) ++partsHolding;
  }
  return partsHolding % 2 == 1;
}

}  // namespace gv::analysis::geometry

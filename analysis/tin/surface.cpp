/*
 * Finds the extent of a surface and the triangle under a point by plain walks over its lists, so
 * the cost of a call grows with the surface. Triangle corners are used as indices unchecked and
 * must be valid.
 */
#include "tin/surface.h"

#include <algorithm>

namespace gv::analysis::tin {

Bounds boundsOf(const Surface& surface) {
  Bounds b;
  if (surface.vertices.empty()) return b;
  // Starting from a real vertex keeps 0 out of the result: heights 5 and 9 give a minimum of 5.
  b.min = b.max = surface.vertices.front();
  for (const Vertex& v : surface.vertices) {
    b.min.x = std::min(b.min.x, v.x);
    b.min.y = std::min(b.min.y, v.y);
    b.min.z = std::min(b.min.z, v.z);
    b.max.x = std::max(b.max.x, v.x);
    b.max.y = std::max(b.max.y, v.y);
    b.max.z = std::max(b.max.z, v.z);
  }
  return b;
}

bool locate(const Surface& surface, double x, double y, std::int32_t& triangle, double& z) {
  const auto& v = surface.vertices;
  for (std::size_t t = 0; t < surface.triangles.size(); ++t) {
    const Triangle& tri = surface.triangles[t];
    const Vertex &p = v[static_cast<std::size_t>(tri.a)], &q = v[static_cast<std::size_t>(tri.b)],
                 &r = v[static_cast<std::size_t>(tri.c)];
    // Barycentric weights from twice the signed areas; the orientation of
    // the corners does not matter.
    const double area = (q.x - p.x) * (r.y - p.y) - (r.x - p.x) * (q.y - p.y);
    if (area == 0) continue;
    const double wp = ((q.x - x) * (r.y - y) - (r.x - x) * (q.y - y)) / area;
    const double wq = ((r.x - x) * (p.y - y) - (p.x - x) * (r.y - y)) / area;
    const double wr = ((p.x - x) * (q.y - y) - (q.x - x) * (p.y - y)) / area;
    // A weight of 0 means an edge and passes, so a point on a shared edge goes to the triangle
    // listed first.
    if (wp < 0 || wq < 0 || wr < 0) continue;
    triangle = static_cast<std::int32_t>(t);
    z = (wp * p.z + wq * q.z + wr * r.z) / (wp + wq + wr);
    return true;
  }
  return false;
}

}  // namespace gv::analysis::tin

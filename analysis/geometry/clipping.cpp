#include "geometry/clipping.h"

#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <climits>
#include <cmath>

namespace gv::analysis::geometry {
namespace {

constexpr int kIntegerBits = 60;

// 60 - E for the largest magnitude of both inputs (0 when all are zero).
std::optional<int> scaleShift(const std::vector<Ring>& a, const std::vector<Ring>& b) {
  double largest = 0;
  for (const auto* rings : {&a, &b})
    for (const Ring& ring : *rings)
      for (const XY& p : ring) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
        largest = std::max({largest, std::fabs(p.x), std::fabs(p.y)});
      }
  if (largest == 0) return 0;
  int exponent = 0;
  std::frexp(largest, &exponent);  // largest < 2^exponent
  return kIntegerBits - exponent;
}

ClipperLib::Paths toPaths(const std::vector<Ring>& rings, int shift) {
  ClipperLib::Paths paths;
  for (const Ring& ring : rings) {
    ClipperLib::Path path;
    path.reserve(ring.size());
    for (const XY& p : ring)
      path.emplace_back(std::llround(std::ldexp(p.x, shift)), std::llround(std::ldexp(p.y, shift)));
    paths.push_back(std::move(path));
  }
  return paths;
}

ClipperLib::ClipType clipType(ClipOperation op) {
  switch (op) {
    case ClipOperation::difference: return ClipperLib::ctDifference;
    case ClipOperation::intersection: return ClipperLib::ctIntersection;
    case ClipOperation::exclusiveOr: return ClipperLib::ctXor;
    case ClipOperation::unite: break;
  }
  return ClipperLib::ctUnion;
}

}  // namespace

std::optional<std::vector<Contour>> clipPolygons(ClipOperation op, const std::vector<Ring>& subject,
                                                 const std::vector<Ring>& clip) {
  std::optional<int> shift = scaleShift(subject, clip);
  if (!shift) return std::nullopt;
  ClipperLib::Clipper clipper;
  // Clipper's outer contours come counter-clockwise unless reversed; reversed
  // they arrive as a shape wants them (outer clockwise, holes
  // counter-clockwise), which is what the direction rule keeps when it finds
  // no triple to judge by.
  clipper.ReverseSolution(true);
  clipper.AddPaths(toPaths(subject, *shift), ClipperLib::ptSubject, true);
  clipper.AddPaths(toPaths(clip, *shift), ClipperLib::ptClip, true);
  ClipperLib::PolyTree tree;
  clipper.Execute(clipType(op), tree, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);

  std::vector<Contour> contours;
  for (ClipperLib::PolyNode* node = tree.GetFirst(); node; node = node->GetNext()) {
    if (node->Contour.empty()) continue;
    Contour contour;
    contour.hole = node->IsHole();
    contour.points.reserve(node->Contour.size());
    for (const ClipperLib::IntPoint& p : node->Contour)
      contour.points.push_back({std::ldexp(static_cast<double>(p.X), -*shift),
                                std::ldexp(static_cast<double>(p.Y), -*shift)});
    contours.push_back(std::move(contour));
  }
  return contours;
}

Ring shapeRing(const Contour& contour) {
  const Ring& v = contour.points;
  // Twice the signed area, positive counter-clockwise (y up); one triple of
  // vertices cannot tell the direction of a concave contour.
  double twiceArea = 0;
  for (std::size_t k = 0; k < v.size(); ++k) {
    const XY& a = v[k];
    const XY& b = v[(k + 1) % v.size()];
    twiceArea += a.x * b.y - b.x * a.y;
  }
  bool reverse = contour.hole ? twiceArea < 0 : twiceArea > 0;
Ring ring(v);
  if (reverse) std::reverse(ring.begin(), ring.end());
  if (!ring.empty()) ring.push_back(ring.front());
  return ring;
}

}  // namespace gv::analysis::geometry

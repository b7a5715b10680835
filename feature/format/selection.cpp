/*
 * Finds the records that meet a search box, trying cheap tests on bounds before any vertices are
 * read. selectShapes() widens the box, picks the tests by shape family and walks the source in
 * index order, wrapping each record in a LoadedShape that fetches vertices on first demand. Those
 * vertices go into arrays shared by the whole process, so one lock is held from start to end and
 * only one shape's vertices are held at a time.
 */
#include "format/selection.h"

#include <cmath>
#include <mutex>

#include "format/shape_types.h"

namespace gv::feature::format {
namespace {

// The process-wide selection state: one mutex and the arrays the vertices
// of the shape under test are loaded into.
struct SharedArrays {
  std::mutex mutex;
  std::vector<std::int32_t> parts;
  std::vector<double> xs, ys;
};
// Created on first use, and the vectors keep their capacity between shapes and selections, which
// saves allocations.
SharedArrays& shared() {
  static SharedArrays arrays;
  return arrays;
}

// Edges belong to the box, so a point exactly on the border is inside.
bool inBox(double x, double y, const Box& b) { return b.xMin <= x && x <= b.xMax && b.yMin <= y && y <= b.yMax; }
bool insideBox(const Box& s, const Box& b) { return inBox(s.xMin, s.yMin, b) && inBox(s.xMax, s.yMax, b); }
// Strict comparisons match inBox(): bounds that merely touch the box are not disjoint and go on to
// the finer tests.
bool disjoint(const Box& s, const Box& b) {
  return s.xMax < b.xMin || s.xMin > b.xMax || s.yMax < b.yMin || s.yMin > b.yMax;
}

// The vertex range [first, last] of part p; empty (last < first) for a part
// whose start lies outside the vertices.
void partRange(const std::vector<std::int32_t>& parts, std::size_t p, std::int64_t n, std::int64_t& first,
               std::int64_t& last) {
  // With parts {0, 5} and 9 vertices, part 0 covers 0 to 4 and part 1 covers 5 to 8.
  first = parts[p];
  last = p + 1 < parts.size() ? std::int64_t{parts[p + 1]} - 1 : n - 1;
  if (first < 0 || first >= n) last = first - 1;
  // Keeps a following part start that lies beyond the vertices from leading past the end of the
  // arrays.
  if (last > n - 1) last = n - 1;
}

// One shape loaded for the tests: its bounds, type and (on demand) its
// vertices in the shared arrays.
class LoadedShape {
 public:
  // The bounds are asked for at once, the vertices are not. The arrays hold the vertices of the
  // latest shape that loaded them, so two of these objects must not be used in turn.
  LoadedShape(SelectionSource& source, SharedArrays& arrays, long index)
      : source_(source), arrays_(arrays), index_(index) {
    eligible_ = source_.bounds(index_, type_, bounds_);
  }
  bool eligible() const { return eligible_; }
  std::int32_t type() const { return type_; }
  const Box& bounds() const { return bounds_; }

  bool loadVertices() {
    if (!loaded_) {
      // Set before the attempt, so a record that fails is not read again by the next test on the
      // same shape.
      loaded_ = true;
      arrays_.parts.clear();
      arrays_.xs.clear();
      arrays_.ys.clear();
      haveVertices_ = source_.vertices(index_, arrays_.parts, arrays_.xs, arrays_.ys);
      if (arrays_.xs.size() != arrays_.ys.size()) haveVertices_ = false;
      // A shape without part starts is treated as a single part, so the loops over parts still see
      // its vertices.
      if (haveVertices_ && arrays_.parts.empty()) arrays_.parts.push_back(0);
    }
    return haveVertices_;
  }
  const std::vector<std::int32_t>& parts() const { return arrays_.parts; }
  const std::vector<double>& xs() const { return arrays_.xs; }
  const std::vector<double>& ys() const { return arrays_.ys; }

 private:
  SelectionSource& source_;
  SharedArrays& arrays_;
  long index_;
  bool eligible_ = false;
  std::int32_t type_ = 0;
  Box bounds_;
  bool loaded_ = false;
  bool haveVertices_ = false;
};

// Crossings of the ray from (px, py) towards +x, counted per part; inside
// when an odd number of parts is crossed an odd number of times.
bool pointInPolygon(LoadedShape& shape, double px, double py) {
  // Ordered by cost: the vertices are read only for a polygon whose bounds hold the point.
  if (!inBox(px, py, shape.bounds())) return false;
  if (!isPolygonType(shape.type())) return false;
  if (!shape.loadVertices()) return false;
  const auto& xs = shape.xs();
  const auto& ys = shape.ys();
  const auto n = static_cast<std::int64_t>(xs.size());
  long countingParts = 0;
  for (std::size_t p = 0; p < shape.parts().size(); ++p) {
    std::int64_t first, last;
    partRange(shape.parts(), p, n, first, last);
    long crossings = 0;
    for (std::int64_t j = first; j < last; ++j) {
      const double yj = ys[j] - py, yj1 = ys[j + 1] - py;
      // A vertex exactly at the ray's height counts as above it. Two edges that pass through the
      // ray at such a vertex therefore give one crossing, not two.
      const int sj = yj >= 0 ? 1 : -1, sj1 = yj1 >= 0 ? 1 : -1;
      const double cj = xs[j] - px, cj1 = xs[j + 1] - px;
      if (sj != sj1 && (cj > 0 || cj1 > 0)) {
        // If both ends lie to the right, the crossing does too. Otherwise its x is worked out:
        // relative ends (-1, -1) and (3, 1) cross at -1 + 1 * 4 / 2 = 1, which is right of the
        // point and counts. The differing signs guarantee that yj1 - yj is not zero.
        if ((cj > 0 && cj1 > 0) || cj - yj * (cj1 - cj) / (yj1 - yj) > 0) ++crossings;
      }
    }
    if (crossings % 2 == 1) ++countingParts;
  }
  // For a point in a hole both the outer ring and the hole are crossed oddly, which gives 2 parts
  // and so outside.
  return countingParts % 2 == 1;
}

bool anySegmentMeets(LoadedShape& shape, const Box& box, double tolerance, double cx, double cy,
                     bool acrossParts) {
  if (!shape.loadVertices()) return false;
  const auto& xs = shape.xs();
  const auto& ys = shape.ys();
  const auto n = static_cast<std::int64_t>(xs.size());
  if (acrossParts) {
    for (std::int64_t j = 0; j + 1 < n; ++j)
      if (segmentMeetsBox(xs[j], ys[j], xs[j + 1], ys[j + 1], box, tolerance, cx, cy)) return true;
    return false;
  }
  for (std::size_t p = 0; p < shape.parts().size(); ++p) {
    std::int64_t first, last;
    partRange(shape.parts(), p, n, first, last);
    for (std::int64_t j = first; j < last; ++j)
      if (segmentMeetsBox(xs[j], ys[j], xs[j + 1], ys[j + 1], box, tolerance, cx, cy)) return true;
  }
  return false;
}

bool anyVertexInBox(LoadedShape& shape, const Box& box) {
  if (!shape.loadVertices()) return false;
  for (std::size_t j = 0; j < shape.xs().size(); ++j)
    if (inBox(shape.xs()[j], shape.ys()[j], box)) return true;
  return false;
}

}  // namespace

// cx and cy must be the centre of b. They are passed in because the caller uses one box for many
// segments.
bool segmentMeetsBox(double x0, double y0, double x1, double y1, const Box& b, double tolerance, double cx,
                     double cy) {
  if (y0 > b.yMax && y1 > b.yMax) return false;
  if (y0 <= b.yMax && inBox(x0, y0, b)) return true;
  if (y0 < b.yMin && y1 < b.yMin) return false;
  if ((x0 > b.xMax && x1 > b.xMax) || (x0 < b.xMin && x1 < b.xMin)) return false;
  const double dx = x1 - x0, dy = y1 - y0;
  // Close to horizontal or vertical, and past the band rejections: it
  // crosses the box's band.
  if (std::fabs(dy) <= tolerance || std::fabs(dx) <= tolerance) return true;
  // The foot of the perpendicular from the centre onto the segment's line.
  const double k = dy / dx;
  const double base = y0 - k * x0;
  // Slope of the perpendicular. The test above has removed zero dx and dy for tolerances from 0
  // up, so both divisions are defined, and k and p have opposite signs, so k - p cannot cancel to
  // zero.
  const double p = -dx / dy;
  // A segment from (0, 0) to (4, 4) with centre (3, 1) has k = 1, base = 0 and p = -1, so xf = (1
  // + 3) / 2 = 2 and yf = 2.
  const double xf = (cy - p * cx - base) / (k - p);
  const double yf = base + k * xf;
  return inBox(xf, yf, b);
}

std::vector<std::int32_t> selectShapes(SelectionSource& source, std::int32_t shapefileType, Box box,
                                       double tolerance, long mode) {
  SharedArrays& arrays = shared();
  // The mutex is not recursive, so the source's bounds() and vertices() must not start another
  // selection.
  std::lock_guard lock(arrays.mutex);
  std::vector<std::int32_t> selected;
  if (tolerance > 0) {
    // Half on each side, so a box 10 wide with tolerance 2 becomes 12 wide. This comes before the
    // centre is taken and before the test for a point box, so a point with a positive tolerance is
    // searched as an area.
    box.xMin -= tolerance / 2;
    box.yMin -= tolerance / 2;
    box.xMax += tolerance / 2;
    box.yMax += tolerance / 2;
  }
  const double cx = (box.xMin + box.xMax) / 2, cy = (box.yMin + box.yMax) / 2;
  const long count = source.count();
  const Family family = familyOf(shapefileType);

  // A box of zero size asks which polygons contain that point. Other families get an empty result,
  // and mode is not consulted.
  if (box.xMin == box.xMax && box.yMin == box.yMax) {
    if (family != Family::Polygon) return selected;
    for (long i = 0; i < count; ++i) {
      LoadedShape shape(source, arrays, i);
      if (shape.eligible() && pointInPolygon(shape, box.xMin, box.yMin)) selected.push_back(static_cast<std::int32_t>(i));
    }
    return selected;
  }

  // A point's bounds are the point itself, so testing them is already exact. Points therefore
  // accept any mode, while other families return nothing for modes besides 0 and 1.
  const bool byBoundsOnly = family == Family::Point || mode == 1;
  if (!byBoundsOnly && mode != 0) return selected;
  if (family == Family::Null || family == Family::Other) return selected;
  for (long i = 0; i < count; ++i) {
    LoadedShape shape(source, arrays, i);
    if (!shape.eligible()) continue;
    bool hit;
    // Bounds wholly inside settle the matter without reading vertices.
    if (insideBox(shape.bounds(), box)) {
      hit = true;
    } else if (byBoundsOnly || disjoint(shape.bounds(), box)) {
      // A shape whose bounds (which hold its vertices) miss the box has no
      // segment or vertex that meets it.
      hit = false;
    } else if (family == Family::Line) {
      hit = anySegmentMeets(shape, box, tolerance, cx, cy, true);
    } else if (family == Family::Polygon) {
      // The corner tests catch a box lying entirely within a polygon, where no edge comes near it.
      // Up to five tests share one loading of the vertices.
      hit = anySegmentMeets(shape, box, tolerance, cx, cy, false) || pointInPolygon(shape, box.xMin, box.yMin) ||
            pointInPolygon(shape, box.xMax, box.yMax) || pointInPolygon(shape, box.xMin, box.yMax) ||
            pointInPolygon(shape, box.xMax, box.yMin);
    } else {
      hit = anyVertexInBox(shape, box);
    }
    // Records are visited in order, so the returned indexes ascend without duplicates.
    if (hit) selected.push_back(static_cast<std::int32_t>(i));
  }
  return selected;
}

}  // namespace gv::feature::format

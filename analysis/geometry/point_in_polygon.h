// Even-odd point in polygon over a polygon's rings, with the boundary rules
// of the crossing test: a vertex on the test line counts as above it,
// horizontal edges never count, and an edge meeting the line exactly at the
// point does not count. For the unit square that puts the edges x = 0 and
// y = 1 inside and x = 1 and y = 0 outside.
#pragma once

#include <vector>

#include "geometry/measures.h"

namespace gv::analysis::geometry {

struct Polygon {
  std::vector<XY> points;   // all parts in one sequence
  std::vector<long> parts;  // part start indices, as the shape stores them
  double xMin = 0, xMax = 0, yMin = 0, yMax = 0;  // the shape's own box
};

// True when an odd number of parts hold the point (a point in a hole is
// outside); false outside the box, whose edges belong to it. Every segment
// (k, k+1) of a part counts; no closing segment is added (rings are closed).
bool pointInPolygon(const Polygon& polygon, double px, double py);

}  // namespace gv::analysis::geometry

// Planar measures over a shape's coordinates: all parts in one sequence of
// points plus the list of part start indices, as a shape holds them. These
// are the one implementation of the length, perimeter and area rules; the
// gvGeneric object and the stream network both call them.
#pragma once

#include <cstddef>
#include <span>
#include <utility>

namespace gv::analysis::geometry {

struct XY {
  double x = 0;
  double y = 0;
};

// Sum of the distances between consecutive points of the whole sequence.
// Parts are not looked at: the step from the last point of one part to the
// first point of the next counts (a polyline's Length, a polygon's
// Perimeter; rings carry their closing point, so nothing is added).
double pathLength(std::span<const XY> points);

// Points [first, last) of part `index`: from its start index up to the next
// part's start or the point count. Start indices are stored unchecked in a
// shape, so both ends are clamped to the points and a part whose successor
// starts earlier is empty.
std::pair<std::size_t, std::size_t> partRange(std::span<const long> partStarts, std::size_t index,
                                              std::size_t pointCount);

// Signed area of one ring: the sum over consecutive points of
// (x1 - x0) * (y0 + y1) / 2, the ring taken as closed (a ring that does not
// end at its first point gets the closing step). Positive for clockwise
// rings, negative for counter-clockwise ones, wherever the ring lies; a
// bow-tie's two lobes run opposite ways and their areas cancel. (Summing
// |y0 + y1| instead, as first described, gives the same for closed rings at
// non-negative y but the negated area below y = 0 and nonsense across it.)
double ringArea(std::span<const XY> ring);

// Sum of ringArea over every part (a shape without parts has no rings and
// the area 0): clockwise outer rings and counter-clockwise holes give the
// net area.
double shapeArea(std::span<const XY> points, std::span<const long> partStarts);

}  // namespace gv::analysis::geometry

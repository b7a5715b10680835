// Polygon clipping (difference, intersection, exclusive or, union) on
// Clipper's integer coordinates, with the even-odd rule on both inputs, and
// the direction rules that turn the result into rings of a polygon shape.
//
// Scaling: with 2^E the smallest power of two above the largest |x| or |y|
// of both inputs, every coordinate is multiplied by 2^(60 - E) (ldexp) and
// rounded to an integer. All integers stay below 2^60 in magnitude, inside
// Clipper's full range (2^62) with room for its intermediate sums, and a
// power of two changes no bit of a double: every coordinate whose lowest set
// bit is not below 2^(E - 60) (all of them within 2^7 of the largest
// magnitude's 53 bits) is an exact integer and comes back exactly.
#pragma once

#include <optional>
#include <vector>

#include "geometry/measures.h"

namespace gv::analysis::geometry {

using Ring = std::vector<XY>;

// Operation codes as the interface numbers them.
enum class ClipOperation { difference = 0, intersection = 1, exclusiveOr = 2, unite = 3 };

struct Contour {
  Ring points;  // open: the first vertex is not repeated
  bool hole = false;
};

// The result contours, outer contours (clockwise) before the holes they hold
// (counter-clockwise), in depth-first order; nullopt when a coordinate is not finite.
std::optional<std::vector<Contour>> clipPolygons(ClipOperation op, const std::vector<Ring>& subject,
                                                 const std::vector<Ring>& clip);

// The ring a contour is written as: holes counter-clockwise and outer
// contours clockwise, judged by the contour's signed area, then closed by
// repeating its first vertex (polygon rings carry their closing vertex).
Ring shapeRing(const Contour& contour);

}  // namespace gv::analysis::geometry

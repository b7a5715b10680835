// Reading a shape's coordinates and writing polygon rings through the shape
// interfaces, for the geometry members.
#pragma once

#include <vector>

#include "geometry/clipping.h"
#include "geometry/measures.h"
#include "gv/platform/com.h"
#include "gv/typelib/gvanalysis.h"

namespace gv::analysis::objects {

struct ShapeCoordinates {
  gvShpfileType type = gvSHP_NULLSHAPE;
  std::vector<geometry::XY> points;
  std::vector<long> parts;
};

// Type, every point's X and Y (a missing point reads as 0, 0) and the part
// start indices of a shape.
ShapeCoordinates readShape(IgvShape& shape);

bool isPolygonType(gvShpfileType type);
bool isPolylineType(gvShpfileType type);

// A new point holding only X and Y; null when no point can be created.
gv::platform::ComPtr<IgvPoint> newPoint(double x, double y);

// Appends a point at the end of the shape; false when it could not be made.
bool appendPoint(IgvShape& shape, double x, double y);

// A new gvSHP_POLYGON shape with one part per ring, in order; null when a
// shape or point cannot be created.
gv::platform::ComPtr<IgvShape> polygonOfRings(const std::vector<geometry::Ring>& rings);

}  // namespace gv::analysis::objects

/*
 * Moves coordinates between shape objects and plain vectors. readShape copies a shape's type,
 * points and part starts out of the interfaces; polygonOfRings goes the other way, opening a part
 * for each ring and then adding its vertices through appendPoint, which makes each one with
 * newPoint.
 */
#include "objects/shape_points.h"

#include <algorithm>

namespace gv::analysis::objects {

using gv::platform::ComPtr;

bool isPolygonType(gvShpfileType type) {
  return type == gvSHP_POLYGON || type == gvSHP_POLYGONZ || type == gvSHP_POLYGONM;
}

bool isPolylineType(gvShpfileType type) {
  return type == gvSHP_POLYLINE || type == gvSHP_POLYLINEZ || type == gvSHP_POLYLINEM;
}

ShapeCoordinates readShape(IgvShape& shape) {
  ShapeCoordinates out;
  shape.get_ShapeType(&out.type);
  LONG numPoints = 0, numParts = 0;
  shape.get_NumPoints(&numPoints);
  shape.get_NumParts(&numParts);
  // A negative count would become a huge size_t here, so it is clamped to 0; the loop below then
  // runs no rounds.
  out.points.reserve(static_cast<std::size_t>(std::max<LONG>(numPoints, 0)));
  for (LONG k = 0; k < numPoints; ++k) {
    ComPtr<IgvPoint> point;
    shape.get_Point(k, point.put());
    geometry::XY xy;
    if (point) {
      point->get_X(&xy.x);
      point->get_Y(&xy.y);
    }
    // Pushed even when the point was missing, so that the start indices in parts still match
    // points.
    out.points.push_back(xy);
  }
  for (LONG i = 0; i < numParts; ++i) {
    LONG start = 0;
    shape.get_Part(i, &start);
    out.parts.push_back(start);
  }
  return out;
}

ComPtr<IgvPoint> newPoint(double x, double y) {
  ComPtr<IgvPoint> point;
  if (gv::platform::createInstance(CLSID_gvPoint, point) != S_OK || !point) return nullptr;
  point->put_X(x);
  point->put_Y(y);
  return point;
}

bool appendPoint(IgvShape& shape, double x, double y) {
  ComPtr<IgvPoint> point = newPoint(x, y);
  if (!point) return false;
  // The current count is the index just past the last point, so inserting there appends.
  LONG count = 0;
  shape.get_NumPoints(&count);
  VARIANT_BOOL inserted = VARIANT_FALSE;
  shape.InsertPoint(point.get(), &count, &inserted);
  return true;
}

ComPtr<IgvShape> polygonOfRings(const std::vector<geometry::Ring>& rings) {
  ComPtr<IgvShape> shape;
  if (gv::platform::createInstance(CLSID_gvShape, shape) != S_OK || !shape) return nullptr;
  VARIANT_BOOL created = VARIANT_FALSE;
  shape->Create(gvSHP_POLYGON, &created);
  LONG first = 0;
  for (const geometry::Ring& ring : rings) {
    LONG partIndex = static_cast<LONG>(&ring - rings.data());
    VARIANT_BOOL ok = VARIANT_FALSE;
    // The part starts where the next point will land: rings of 5 and 4 points start at 0 and 5.
    shape->InsertPart(first, &partIndex, &ok);
    for (const geometry::XY& p : ring)
      if (!appendPoint(*shape.get(), p.x, p.y)) return nullptr;
    first += static_cast<LONG>(ring.size());
  }
  return shape;
}

}  // namespace gv::analysis::objects

// gvGeneric: geometry measures and edits on shapes (point in polygon,
// length, perimeter, area, colinear thinning, clipping) and the grid
// utilities (grid_utilities.h). The rules themselves are plain functions in
// geometry/; this object reads and writes shapes through their interfaces.
#include <optional>

#include "geometry/colinear.h"
#include "geometry/measures.h"
#include "geometry/point_in_polygon.h"
#include "gv/frame/errors.h"
#include "gv/frame/object_progress.h"
#include "gv/frame/server.h"
#include "gv/typelib/gvanalysis_bases.h"
#include "objects/geometry_classes.h"
#include "objects/grid_utilities.h"
#include "objects/shape_clip.h"
#include "objects/shape_points.h"

namespace gv::analysis::objects {
namespace {

using gv::platform::ComPtr;
namespace frame = gv::frame;

// The only field is the polygon of the last point test, so the order of calls matters to
// doPointInPolygon alone; the measures read their shape afresh each time.
class GenericObject final : public frame::ObjectBase<IgvGeneric> {
  // A call with a Shape loads it into cache_, and a call without one tests against the polygon
  // loaded earlier. A client can thus test many points while the shape is read once; later changes
  // to the shape are not seen until it is passed again.
  void doPointInPolygon(IgvShape* Shape, IgvPoint* TestPoint, VARIANT_BOOL& retval) override {
    if (Shape) {
      // Cleared before the type check, so a refused shape leaves no polygon behind and a later
      // call without a Shape does not answer for the older one.
      cache_.reset();
      ShapeCoordinates shape = readShape(*Shape);
      if (!isPolygonType(shape.type)) return common_.recordError(frame::kIncompatibleShapeType);
      geometry::Polygon polygon;
      ComPtr<IgvBoundBox> box;
      Shape->get_Extents(box.put());
      double zMin = 0, zMax = 0;
      if (box) box->GetBounds(&polygon.xMin, &polygon.yMin, &zMin, &polygon.xMax, &polygon.yMax, &zMax);
      polygon.points = std::move(shape.points);
      polygon.parts = std::move(shape.parts);
      cache_ = std::move(polygon);
    }
    // A call without a point only loads the cache. Here retval is left untouched and no error is
    // recorded.
    if (!TestPoint || !cache_) return;
    double px = 0, py = 0;
    TestPoint->get_X(&px);
    TestPoint->get_Y(&py);
    retval = frame::result(geometry::pointInPolygon(*cache_, px, py));
  }

  void getLength(IgvShape* Shape, DOUBLE& pVal) override {
    if (auto shape = measured(Shape, isPolylineType)) pVal = geometry::pathLength(shape->points);
  }
  void getPerimeter(IgvShape* Shape, DOUBLE& pVal) override {
    if (auto shape = measured(Shape, isPolygonType)) pVal = geometry::pathLength(shape->points);
  }
  void getArea(IgvShape* Shape, DOUBLE& pVal) override {
    if (auto shape = measured(Shape, isPolygonType)) pVal = geometry::shapeArea(shape->points, shape->parts);
  }

  // The shared gate of the three measures: typeFits decides which shape types pass. An empty
  // result means the error is already recorded, so the callers just skip the assignment and leave
  // pVal alone.
  std::optional<ShapeCoordinates> measured(IgvShape* shape, bool (*typeFits)(gvShpfileType)) {
    if (!shape) {
      common_.recordError(frame::kParameterWasNull);
      return std::nullopt;
    }
    ShapeCoordinates coordinates = readShape(*shape);
    if (!typeFits(coordinates.type)) {
      common_.recordError(frame::kIncompatibleShapeType);
      return std::nullopt;
    }
    return coordinates;
  }

  void doRemoveColinearPoints(IgvShapefile* Shapes, DOUBLE LinearTolerance, VARIANT_BOOL& retval) override {
    if (!Shapes) return common_.recordError(frame::kParameterWasNull);
    gvShpfileType type = gvSHP_NULLSHAPE;
    Shapes->get_ShapefileType(&type);
    // Tested ahead of the general check so that the Z and M variants get the unsupported code
    // rather than the incompatible one.
    if (type == gvSHP_POLYLINEZ || type == gvSHP_POLYGONZ || type == gvSHP_POLYLINEM ||
        type == gvSHP_POLYGONM)
      return common_.recordError(frame::kUnsupportedShapefileType);
    if (type != gvSHP_POLYGON && type != gvSHP_POLYLINE)
      return common_.recordError(frame::kIncompatibleShapefileType);

    IgvCallback* callback = common_.callbackInEffect();
    VARIANT_BOOL ok = VARIANT_FALSE;
    Shapes->StartEditingShapes(callback, &ok);
    if (type == gvSHP_POLYGON) thinShapes(*Shapes, LinearTolerance);
    Shapes->StopEditingShapes(VARIANT_TRUE, callback, &ok);
    retval = frame::result(true);
  }

  // Every shape is analysed before any is rewritten, so the vertex map
  // covers the whole file when the first shape is rewritten.
  void thinShapes(IgvShapefile& shapes, double tolerance) {
    LONG count = 0;
    shapes.get_NumShapes(&count);
    frame::ObjectProgress progress(common_, "RemoveColinearPoints");
    // Both passes count towards one total: with 10 shapes the first reports 1 to 10 of 20 and the
    // second 11 to 20. A shape that cannot be fetched still counts.
    const std::int64_t steps = 2 * static_cast<std::int64_t>(count);
    geometry::ColinearThinning thinning(tolerance);
    for (LONG s = 0; s < count; ++s) {
      ComPtr<IgvShape> shape;
      shapes.get_Shape(s, shape.put());
      if (shape) thinning.analyse(readShape(*shape.get()).points);
      progress.update(s + 1, steps);
    }
    for (LONG s = 0; s < count; ++s) {
      ComPtr<IgvShape> shape;
      shapes.get_Shape(s, shape.put());
      // The points are read and thinned in full before the first of them is deleted, because the
      // argument is evaluated ahead of the call.
      if (shape) rewrite(*shape.get(), thinning.rewrite(readShape(*shape.get()).points));
      progress.update(count + s + 1, steps);
    }
  }

  static void rewrite(IgvShape& shape, const std::vector<geometry::IntXY>& kept) {
    LONG n = 0;
    shape.get_NumPoints(&n);
    VARIANT_BOOL ok = VARIANT_FALSE;
    // Deleting index 0 each time empties the shape because the remaining points move down. n is
    // read once beforehand, since the count shrinks during the loop.
    for (LONG k = 0; k < n; ++k) shape.DeletePoint(0, &ok);
    for (const geometry::IntXY& p : kept) appendPoint(shape, p.x, p.y);
  }

  void doClipPolygon(gvPolygonOperation op, IgvShape* SubjectPolygon, IgvShape* ClipPolygon,
                     IgvShape*& retval) override {
    retval = clipShapes(common_, op, SubjectPolygon, ClipPolygon);
  }

  void doGridReplace(IgvGrid*& Grid, const VARIANT& OldValue, const VARIANT& NewValue,
                     VARIANT_BOOL& retval) override {
    retval = frame::result(gridReplace(common_, Grid, OldValue, NewValue));
  }
  void doGridInterpolateNoData(IgvGrid*& Grid, VARIANT_BOOL& retval) override {
    retval = frame::result(gridInterpolateNoData(common_, Grid));
  }

  // Empty until a polygon has been accepted, and again after a shape of another type was refused.
  std::optional<geometry::Polygon> cache_;
};

}  // namespace

HRESULT createGeneric(REFIID riid, void** object) {
  return gv::frame::createObject<GenericObject>(riid, object);
}

}  // namespace gv::analysis::objects

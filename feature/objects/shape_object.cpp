/*
 * Keeps a shape as a type, a list of vertex slots and a list of part starts, and converts it to
 * and from plain records. A slot begins as coordinates or as a client's point object; once it has
 * an object, vertexAt reads that and ignores the coordinates, so a client's later changes show up
 * in snapshots and extents. The editing members test first and change the lists afterwards, so a
 * refused call leaves the shape as it was. copyShape serves the writers: a Shape gives a direct
 * snapshot, another implementation is read through its interface.
 */
#include "shape_object.h"

#include <iterator>
#include <vector>

#include "classes.h"
#include "gv/frame/server.h"
#include "shape_vertices.h"

namespace gv::feature::objects {

namespace format = gv::feature::format;
using format::Family;
using format::familyOf;
using gv::frame::result;
using gv::platform::ComPtr;
using enum gv::typelib::ErrorCode;

namespace {
constexpr std::int32_t kMultipatch = 31;
}

// Null means either a null argument or a shape of another implementation. The pointer is borrowed:
// it is good as long as the caller holds shape.
Shape* Shape::of(IgvShape* shape) {
  if (!shape) return nullptr;
  void* self = nullptr;
  if (FAILED(shape->QueryInterface(implementationId, &self)) || !self) return nullptr;
  Shape* ours = static_cast<Shape*>(self);
  ours->Release();  // the caller's reference keeps it alive
  return ours;
}

HRESULT Shape::QueryInterface(REFIID riid, void** object) {
  // Hands out a Shape pointer, not an interface pointer, and Shape::of casts it back to that same
  // type, so the two must change together.
  if (object && riid == implementationId) {
    *object = this;
    AddRef();
    return S_OK;
  }
  if (object && riid == IID_IgvShapePoints) return queryShapeVertices(*this, object);
  return ObjectBase::QueryInterface(riid, object);
}

void Shape::load(format::ShapeRecord&& record) {
  type_ = record.type;
  parts_ = std::move(record.parts);
  // Emptying first matters: resize alone would keep old slots with their point objects, and
  // vertexAt would prefer those to the new coordinates.
  points_.clear();
  points_.resize(record.points.size());
  for (std::size_t i = 0; i < record.points.size(); ++i) points_[i].vertex = record.points[i];
}

// There is no range test here, so i must be below points_.size().
format::Vertex Shape::vertexAt(std::size_t i) const {
  const Slot& slot = points_[i];
  if (!slot.object) return slot.vertex;
  format::Vertex v;
  slot.object->get_X(&v.x);
  slot.object->get_Y(&v.y);
  slot.object->get_Z(&v.z);
  slot.object->get_M(&v.m);
  return v;
}

void Shape::snapshot(format::ShapeRecord& out) const {
  out.type = type_;
  out.parts = parts_;
  out.points.resize(points_.size());
  for (std::size_t i = 0; i < points_.size(); ++i) out.points[i] = vertexAt(i);
}

// Converts what the shape holds. Five points without parts gain the part start 0 when they become
// a polygon, shrink to the first point when they become a point shape, and are all dropped for a
// null shape.
void Shape::putShapeType(gvShpfileType newVal) {
  if (newVal == kMultipatch) return common_.recordError(kUnsupportedShapefileType);
  type_ = newVal;
  switch (familyOf(type_)) {
    case Family::Null:
      points_.clear();
      parts_.clear();
      break;
    case Family::Point:
      if (points_.size() > 1) points_.resize(1);
      parts_.clear();
      break;
    case Family::Line:
    case Family::Polygon:
      if (!points_.empty() && parts_.empty()) parts_.push_back(0);
      break;
    case Family::Multipoint:
      parts_.clear();
      break;
    case Family::Other:
      break;
  }
}

// Makes the point object on the first request and keeps it in the slot, so a second request gets
// the same object. If it can't be made, the slot goes on with its coordinates.
void Shape::getPoint(LONG PointIndex, IgvPoint*& pVal) {
  if (!validPoint(PointIndex)) return common_.recordError(kIndexOutOfBounds);
  Slot& slot = points_[static_cast<std::size_t>(PointIndex)];
  if (!slot.object) {
    const format::Vertex& v = slot.vertex;
    ComPtr<IgvPoint> created = newPoint(v.x, v.y, v.z, v.m, common_.callbackInEffect());
    if (!created) return common_.recordError(kUnableToRetrieveComObject);
    slot.object = created;
  }
  // The copy takes its own reference and detach passes that one to the caller, while the slot
  // keeps the other.
  pVal = ComPtr<IgvPoint>(slot.object).detach();
}

void Shape::putPoint(LONG PointIndex, IgvPoint* newVal) {
  if (!validPoint(PointIndex)) return common_.recordError(kIndexOutOfBounds);
  // A slot never stays empty: a missing point is refused.
  if (!newVal) return common_.recordError(kParameterWasNull);
  // The slot's old coordinates stay behind but are no longer read, as vertexAt looks at the object
  // first.
  points_[static_cast<std::size_t>(PointIndex)].object = ComPtr<IgvPoint>(newVal);
}

void Shape::getPart(LONG PartIndex, LONG& pVal) {
  if (!validPart(PartIndex)) return common_.recordError(kIndexOutOfBounds);
  pVal = parts_[static_cast<std::size_t>(PartIndex)];
}

// newVal is stored without comparing it with the points or the neighbouring parts.
void Shape::putPart(LONG PartIndex, LONG newVal) {
  if (!validPart(PartIndex)) return common_.recordError(kIndexOutOfBounds);
  parts_[static_cast<std::size_t>(PartIndex)] = newVal;
}

// Empties both lists whatever the type, where putShapeType converts what is there.
void Shape::doCreate(gvShpfileType ShpType, VARIANT_BOOL& retval) {
  if (ShpType == kMultipatch) return common_.recordError(kUnsupportedShapefileType);
  type_ = ShpType;
  points_.clear();
  parts_.clear();
  retval = result(true);
}

// PointIndex is clamped in place, so the caller learns the position used: with three points, 9
// becomes 3 and -5 becomes 0. The clamp comes before the point shape test, so 7 on an empty point
// shape becomes 0 and is accepted, while 1 on one that holds a point is refused.
void Shape::doInsertPoint(IgvPoint* NewPoint, LONG& PointIndex, VARIANT_BOOL& retval) {
  const Family family = familyOf(type_);
  if (family == Family::Null) return common_.recordError(kIncompatibleShapefileType);
  if (!NewPoint) return common_.recordError(kParameterWasNull);
  const LONG count = static_cast<LONG>(points_.size());
  if (PointIndex < 0) PointIndex = 0;
  if (PointIndex > count) PointIndex = count;
  // Point shapes take a point at 0 only (however many they hold); types
  // outside the families take none.
  if ((family == Family::Point && PointIndex != 0) || family == Family::Other)
    return common_.recordError(kIncompatibleShapefileType);
  Slot slot;
  slot.object = ComPtr<IgvPoint>(NewPoint);
  points_.insert(points_.begin() + PointIndex, std::move(slot));
  retval = result(true);
}

// Count must not be negative, which InsertPoints tests before calling, and xy must hold 2 * Count
// values. PointIndex comes back as the position of the first new vertex.
void Shape::insertVertices(LONG& PointIndex, LONG Count, const double* xy, VARIANT_BOOL& retval) {
  const Family family = familyOf(type_);
  if (family == Family::Null) return common_.recordError(kIncompatibleShapefileType);
  const LONG count = static_cast<LONG>(points_.size());
  if (PointIndex < 0) PointIndex = 0;
  if (PointIndex > count) PointIndex = count;
  // As InsertPoint: a point shape takes a point at 0 only, so one vertex.
  if ((family == Family::Point && (PointIndex != 0 || Count > 1)) || family == Family::Other)
    return common_.recordError(kIncompatibleShapefileType);
  // The slots are filled before points_ changes and go in with one insert, so later points move
  // once. An xy of 1, 2, 3, 4 gives (1, 2) and (3, 4); z and m keep the defaults of Vertex.
  std::vector<Slot> slots(static_cast<std::size_t>(Count));
  for (std::size_t i = 0; i < slots.size(); ++i) {
    slots[i].vertex.x = xy[2 * i];
    slots[i].vertex.y = xy[2 * i + 1];
  }
  points_.insert(points_.begin() + PointIndex, std::make_move_iterator(slots.begin()),
                 std::make_move_iterator(slots.end()));
  retval = result(true);
}

// Part starts are not shifted: with starts 0 and 4, deleting point 1 leaves the 4 as it is.
void Shape::doDeletePoint(LONG PointIndex, VARIANT_BOOL& retval) {
  if (!validPoint(PointIndex)) return common_.recordError(kIndexOutOfBounds);
  points_.erase(points_.begin() + PointIndex);
  retval = result(true);
}

// PartIndex is clamped and handed back as in doInsertPoint; PointIndex is the start to store and
// is taken as given.
void Shape::doInsertPart(LONG PointIndex, LONG& PartIndex, VARIANT_BOOL& retval) {
  if (!format::hasParts(type_)) return common_.recordError(kIncompatibleShapefileType);
  const LONG count = static_cast<LONG>(parts_.size());
  if (PartIndex < 0) PartIndex = 0;
  if (PartIndex > count) PartIndex = count;
  parts_.insert(parts_.begin() + PartIndex, PointIndex);
  retval = result(true);
}

void Shape::doDeletePart(LONG PartIndex, VARIANT_BOOL& retval) {
  if (!format::hasParts(type_)) return common_.recordError(kIncompatibleShapefileType);
  if (!validPart(PartIndex)) return common_.recordError(kIndexOutOfBounds);
  parts_.erase(parts_.begin() + PartIndex);
  retval = result(true);
}

// Worked out afresh on each call, since a client can change a point object without the shape
// hearing of it.
void Shape::getExtents(IgvBoundBox*& pVal) {
  std::vector<format::Vertex> vertices(points_.size());
  for (std::size_t i = 0; i < points_.size(); ++i) vertices[i] = vertexAt(i);
  const format::Extents e = format::extentsOf(vertices.data(), vertices.size());
  ComPtr<IgvBoundBox> box = newBox(e.xMin, e.yMin, e.zMin, e.xMax, e.yMax, e.zMax, e.mMin, e.mMax);
  if (!box) return common_.recordError(kUnableToRetrieveComObject);
  pVal = box.detach();
}

// shape must not be null, because the interface path calls it without a test.
void copyShape(IgvShape* shape, format::ShapeRecord& record, format::Extents& extents) {
  if (Shape* ours = Shape::of(shape)) {
    ours->snapshot(record);
    extents = format::extentsOf(record.points.data(), record.points.size());
    return;
  }
  gvShpfileType type = gvSHP_NULLSHAPE;
  LONG points = 0, parts = 0;
  shape->get_ShapeType(&type);
  shape->get_NumPoints(&points);
  shape->get_NumParts(&parts);
  record.type = type;
  // A negative count is taken as zero, here and for the points, and the loop that follows then
  // doesn't run.
  record.parts.assign(static_cast<std::size_t>(parts > 0 ? parts : 0), 0);
  for (LONG p = 0; p < parts; ++p) shape->get_Part(p, &record.parts[static_cast<std::size_t>(p)]);
  record.points.assign(static_cast<std::size_t>(points > 0 ? points : 0), format::Vertex{});
  for (LONG i = 0; i < points; ++i) {
    ComPtr<IgvPoint> point;
    shape->get_Point(i, point.put());
    // A point that can't be had keeps its blank Vertex, so the points after it stay at the indices
    // the part starts refer to.
    if (!point) continue;
    format::Vertex& v = record.points[static_cast<std::size_t>(i)];
    point->get_X(&v.x);
    point->get_Y(&v.y);
    point->get_Z(&v.z);
    point->get_M(&v.m);
  }
  // A fallback: the shape's own box replaces these values when it hands one out.
  extents = format::extentsOf(record.points.data(), record.points.size());
  ComPtr<IgvBoundBox> box;
  shape->get_Extents(box.put());
  if (box) {
    box->GetBounds(&extents.xMin, &extents.yMin, &extents.zMin, &extents.xMax, &extents.yMax, &extents.zMax);
    box->GetMeasureBounds(&extents.mMin, &extents.mMax);
  }
}

HRESULT createShape(REFIID riid, void** object) { return gv::frame::createObject<Shape>(riid, object); }

}  // namespace gv::feature::objects

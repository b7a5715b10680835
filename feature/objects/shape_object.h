// gvShape: a shape type, an ordered list of points and an ordered list of
// part start indices, which are not kept in step with the points.
//
// A point inserted is the caller's object itself, and Point hands out the
// stored object, so changing it changes the shape. Shapes the library reads
// from a file hold their vertices as plain coordinates and make a point
// object for a vertex only when a client asks for it (by class identifier,
// as any point), which is then the shape's stored point from that moment.
#pragma once

#include <cstdint>
#include <vector>

#include "format/shape_record.h"
#include "gv/platform/com.h"
#include "gv/typelib/gvfeature.h"
#include "gv/typelib/gvfeature_bases.h"

namespace gv::feature::objects {

class Shape final : public gv::frame::ObjectBase<IgvShape> {
 public:
  // The library's own shapes answer this identifier with themselves, so
  // the shapefile moves whole records in and out without a call per vertex;
  // IID_IgvShapePoints gives the vertex companion (shape_vertices.h).
  static constexpr IID implementationId{0x5b0c7d8e, 0x2f41, 0x4c39, {0x9a, 0x17, 0x6e, 0x03, 0xd2, 0x58, 0xb1, 0x4f}};
  // shape itself when it is one of the library's shapes, else none.
  static Shape* of(IgvShape* shape);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;

  // Replaces type, parts and vertices with record's.
  void load(gv::feature::format::ShapeRecord&& record);
  // The current type, parts and vertices (point objects asked for their values).
  void snapshot(gv::feature::format::ShapeRecord& out) const;
  std::int32_t type() const { return type_; }
  std::size_t pointCount() const { return points_.size(); }

  // Count vertices (x, y pairs of xy) where Count InsertPoint calls of new
  // points at PointIndex, PointIndex + 1, ... would put them: IgvShapePoints.
  void insertVertices(LONG& PointIndex, LONG Count, const double* xy, VARIANT_BOOL& retval);
  void recordFailure(long code) noexcept { common_.recordError(code); }

  void getNumPoints(LONG& pVal) override { pVal = static_cast<LONG>(points_.size()); }
  void getNumParts(LONG& pVal) override { pVal = static_cast<LONG>(parts_.size()); }
  void getShapeType(gvShpfileType& pVal) override { pVal = static_cast<gvShpfileType>(type_); }
  void putShapeType(gvShpfileType newVal) override;
  void getPoint(LONG PointIndex, IgvPoint*& pVal) override;
  void putPoint(LONG PointIndex, IgvPoint* newVal) override;
  void getPart(LONG PartIndex, LONG& pVal) override;
  void putPart(LONG PartIndex, LONG newVal) override;
  void doCreate(gvShpfileType ShpType, VARIANT_BOOL& retval) override;
  void doInsertPoint(IgvPoint* NewPoint, LONG& PointIndex, VARIANT_BOOL& retval) override;
  void doDeletePoint(LONG PointIndex, VARIANT_BOOL& retval) override;
  void doInsertPart(LONG PointIndex, LONG& PartIndex, VARIANT_BOOL& retval) override;
  void doDeletePart(LONG PartIndex, VARIANT_BOOL& retval) override;
  void getExtents(IgvBoundBox*& pVal) override;

 private:
  // A vertex: its point object once there is one, else its coordinates.
  struct Slot {
    gv::platform::ComPtr<IgvPoint> object;
    gv::feature::format::Vertex vertex;
  };
  gv::feature::format::Vertex vertexAt(std::size_t i) const;
  bool validPoint(LONG index) const { return index >= 0 && static_cast<std::size_t>(index) < points_.size(); }
  bool validPart(LONG index) const { return index >= 0 && static_cast<std::size_t>(index) < parts_.size(); }

  std::int32_t type_ = 0;
  std::vector<Slot> points_;
  std::vector<std::int32_t> parts_;
};

// Type, parts and vertices of any shape, with the extents it is written
// with: the library's own shapes directly, others through their interface
// (their Extents asked for).
void copyShape(IgvShape* shape, gv::feature::format::ShapeRecord& record, gv::feature::format::Extents& extents);

}  // namespace gv::feature::objects

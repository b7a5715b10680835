#include "objects/tin_to_shapefile.h"

#include <string>

#include "gv/frame/errors.h"
#include "gv/frame/object_progress.h"
#include "gv/platform/bstr.h"
#include "gv/platform/variant.h"
#include "objects/new_shapefile.h"
#include "objects/shape_points.h"

namespace gv::analysis::objects {
namespace {

namespace frame = gv::frame;
using gv::platform::ComPtr;

struct Vertex {
  double x = 0, y = 0, z = 0;
};

// The field holds the largest index in full: five digits, more when the
// surface has 100000 items or more (five would cut those numbers in the
// attribute file).
LONG indexWidth(LONG count) {
  const LONG digits = static_cast<LONG>(std::to_string(count > 0 ? count - 1 : 0).size());
  return digits > 5 ? digits : 5;
}

bool addIndexField(IgvShapefile& out, const char16_t* name, LONG count) {
  ComPtr<IgvField> field;
  if (gv::platform::createInstance(CLSID_gvField, field) != S_OK || !field) return false;
  gv::platform::Bstr text(name);
  field->put_Name(text.get());
  field->put_Type(gvINTEGER);
  field->put_Width(indexWidth(count));
  LONG at = 0;
  VARIANT_BOOL ok = VARIANT_FALSE;
  out.EditInsertField(field.get(), &at, nullptr, &ok);
  return true;
}

// A shape of the type holding the vertices in order; null when an object
// cannot be created.
ComPtr<IgvShape> shapeOf(gvShpfileType type, const Vertex* vertices, int count, bool ring) {
  ComPtr<IgvShape> shape;
  if (gv::platform::createInstance(CLSID_gvShape, shape) != S_OK || !shape) return nullptr;
  VARIANT_BOOL ok = VARIANT_FALSE;
  shape->Create(type, &ok);
  if (ring) {
    LONG part = 0;
    shape->InsertPart(0, &part, &ok);
  }
  for (int k = 0; k < count; ++k) {
    ComPtr<IgvPoint> point = newPoint(vertices[k].x, vertices[k].y);
    if (!point) return nullptr;
    point->put_Z(vertices[k].z);
    LONG at = k;
    shape->InsertPoint(point.get(), &at, &ok);
  }
  return shape;
}

bool sameCounts(IgvTin& tin, LONG triangles, LONG vertices) {
  LONG t = -1, v = -1;
  tin.get_NumTriangles(&t);
  tin.get_NumVertices(&v);
  return t == triangles && v == vertices;
}

// A surface from outside may name a corner it does not have: its ring
// would be made of whatever Vertex answers for it.
bool isVertex(LONG index, LONG vertices) { return index >= 0 && index < vertices; }

Vertex vertexOf(IgvTin& tin, LONG index) {
  Vertex v;
  tin.Vertex(index, &v.x, &v.y, &v.z);
  return v;
}

bool insert(IgvShapefile& out, IgvShape* shape, LONG index) {
  if (!shape) return false;
  LONG at = index;
  VARIANT_BOOL ok = VARIANT_FALSE;
  out.EditInsertShape(shape, &at, &ok);
  out.EditCellValue(0, index, *gv::platform::Variant::fromLong(index).get(), &ok);
  return true;
}

}  // namespace

IgvShapefile* tinToShapefile(frame::CommonState& common, IgvTin* tin, gvShpfileType type) {
  if (!tin) {
    frame::GlobalCallbackScope globalOnly(common);
    common.recordError(frame::kParameterWasNull);
    return nullptr;
  }
  LONG triangles = 0, vertices = 0;
  tin->get_NumTriangles(&triangles);
  tin->get_NumVertices(&vertices);
  const bool points = type == gvSHP_POINT || type == gvSHP_POINTZ;
  const bool polygons = type == gvSHP_POLYGON || type == gvSHP_POLYGONZ;
  if (!points && !polygons) return newShapefileObject(common).detach();
  ComPtr<IgvShapefile> out = newShapefileInMemory(common, type);
  if (!out) return nullptr;
  const LONG count = points ? vertices : triangles;
  if (!addIndexField(*out.get(), points ? u"Vertex" : u"Tin", count)) {
    common.recordError(frame::kUnableToRetrieveComObject);
    return nullptr;
  }
  frame::ObjectProgress progress(common, "TinToShapefile");
  for (LONG i = 0; i < count; ++i) {
    progress.update(i, count);
    // A callback may have closed or replaced the surface: the rest would
    // come from another one, or be zeros.
    if (!sameCounts(*tin, triangles, vertices)) {
      common.recordError(frame::kUnrecoverableError);
      return nullptr;
    }
    ComPtr<IgvShape> shape;
    if (points) {
      const Vertex v = vertexOf(*tin, i);
      shape = shapeOf(type, &v, 1, false);
    } else {
      LONG a = 0, b = 0, c = 0;
      tin->Triangle(i, &a, &b, &c);
      if (!isVertex(a, vertices) || !isVertex(b, vertices) || !isVertex(c, vertices)) {
        common.recordError(frame::kIndexOutOfBounds);
        return nullptr;
      }
      const Vertex ring[4] = {vertexOf(*tin, a), vertexOf(*tin, c), vertexOf(*tin, b), vertexOf(*tin, a)};
      shape = shapeOf(type, ring, 4, true);
    }
    if (!insert(*out.get(), shape.get(), i)) {
      common.recordError(frame::kUnableToRetrieveComObject);
      return nullptr;
    }
  }
  return out.detach();
}

}  // namespace gv::analysis::objects

// IgvShapePoints, the vertex companion of gvShape: many vertices in one
// call for native clients. It is a small object of its own that keeps its
// shape alive and inserts through the shape's own rules.
#pragma once

#include "gv/platform/com.h"

namespace gv::feature::objects {

class Shape;

// Hands out a new companion of shape (whose identity its QueryInterface
// keeps) in *object.
HRESULT queryShapeVertices(Shape& shape, void** object);

}  // namespace gv::feature::objects

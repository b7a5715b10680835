/*
 * Lets a native client add many vertices in one call by passing them to Shape::insertVertices.
 * Unusable arguments come back as an HRESULT error; what the shape itself refuses returns S_OK
 * with *retval 0 and the code recorded on the shape.
 */
#include "shape_vertices.h"

#include "gv/frame/companion_object.h"
#include "gv/frame/errors.h"
#include "gv/frame/object.h"
#include "gv/typelib/gvfeature.h"
#include "shape_object.h"

namespace gv::feature::objects {
namespace {

class ShapeVertices final : public gv::frame::CompanionObject<IgvShapePoints> {
 public:
  ShapeVertices(IUnknown* owner, Shape& shape) : CompanionObject(owner), shape_(shape) {}

  HRESULT STDMETHODCALLTYPE InsertPoints(LONG* PointIndex, LONG Count, DOUBLE* XY, VARIANT_BOOL* retval) override {
    if (!PointIndex || !retval) return E_POINTER;
    *retval = 0;
    if (Count < 0) return E_INVALIDARG;
    // XY may be null when Count is 0, as nothing is read from it then.
    if (!XY && Count > 0) return E_POINTER;
    auto body = [&] { shape_.insertVertices(*PointIndex, Count, XY, *retval); };
    if (const long failure = gv::frame::failureOf(body); failure != gv::frame::kNoError) shape_.recordFailure(failure);
    return S_OK;
  }

 private:
  Shape& shape_;  // alive while the companion holds its owner
};

}  // namespace

HRESULT queryShapeVertices(Shape& shape, void** object) {
  return gv::frame::makeCompanionObject<ShapeVertices>(object, static_cast<IgvShape*>(&shape), shape);
}

}  // namespace gv::feature::objects

#include "shape_vertices.h"

#include <atomic>
#include <new>

#include "gv/frame/errors.h"
#include "gv/typelib/gvfeature.h"
#include "shape_object.h"

namespace gv::feature::objects {
namespace {

class ShapeVertices final : public IgvShapePoints {
 public:
  explicit ShapeVertices(Shape& shape) : shape_(shape), owner_(static_cast<IgvShape*>(&shape)) {}

  // IUnknown: the shape's identity, so QueryInterface for anything but this
  // companion goes to the shape.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid == IID_IgvShapePoints) {
      *object = static_cast<IgvShapePoints*>(this);
      AddRef();
      return S_OK;
    }
    return owner_->QueryInterface(riid, object);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE InsertPoints(LONG* PointIndex, LONG Count, DOUBLE* XY, VARIANT_BOOL* retval) override {
    if (!PointIndex || !retval) return E_POINTER;
    *retval = 0;
    if (Count < 0) return E_INVALIDARG;
    if (!XY && Count > 0) return E_POINTER;
    try {
      shape_.insertVertices(*PointIndex, Count, XY, *retval);
    } catch (const std::bad_alloc&) {
      shape_.recordFailure(gv::frame::kCouldntAllocateMemory);
    } catch (...) {
      shape_.recordFailure(gv::frame::kUnrecoverableError);
    }
    return S_OK;
  }

 protected:
  ~ShapeVertices() = default;

 private:
  Shape& shape_;
  gv::platform::ComPtr<IgvShape> owner_;  // keeps the shape alive
  std::atomic<ULONG> references_{0};
};

}  // namespace

HRESULT queryShapeVertices(Shape& shape, void** object) {
  ShapeVertices* companion = new (std::nothrow) ShapeVertices(shape);
  if (!companion) {
    *object = nullptr;
    return E_OUTOFMEMORY;
  }
  return companion->QueryInterface(IID_IgvShapePoints, object);
}

}  // namespace gv::feature::objects

// gvVector: three doubles (i, j, k) with the vector arithmetic of
// hillshading. Dot and CrossProduct read the other vector through its
// interface, so any IgvVector will do; a missing one records 2.
#include "classes.h"
#include "gv/frame/object.h"
#include "gv/frame/server.h"
#include "gv/typelib/gvanalysis_dispatch.h"
#include "math/vector3.h"

namespace gv::analysis::objects {
namespace {

using gv::frame::guarded;

Vector3 componentsOf(IgvVector& v) {
  Vector3 out;
  v.get_i(&out.x);
  v.get_j(&out.y);
  v.get_k(&out.z);
  return out;
}

class VectorObject final : public gv::frame::AutomationObject<IgvVector> {
 public:
  HRESULT STDMETHODCALLTYPE get_i(DOUBLE* pVal) override { return get(v_.x, pVal); }
  HRESULT STDMETHODCALLTYPE put_i(DOUBLE newVal) override { return put(v_.x, newVal); }
  HRESULT STDMETHODCALLTYPE get_j(DOUBLE* pVal) override { return get(v_.y, pVal); }
  HRESULT STDMETHODCALLTYPE put_j(DOUBLE newVal) override { return put(v_.y, newVal); }
  HRESULT STDMETHODCALLTYPE get_k(DOUBLE* pVal) override { return get(v_.z, pVal); }
  HRESULT STDMETHODCALLTYPE put_k(DOUBLE newVal) override { return put(v_.z, newVal); }

  HRESULT STDMETHODCALLTYPE Normalize() override {
    v_ = normalized(v_);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Dot(IgvVector* V, DOUBLE* retval) override {
    if (!retval) return E_POINTER;
    *retval = 0.0;
    return guarded(common_, [&] {
      if (!V) {
        common_.recordError(gv::frame::kParameterWasNull);
        return;
      }
      *retval = dot(v_, componentsOf(*V));
    });
  }

  HRESULT STDMETHODCALLTYPE CrossProduct(IgvVector* V, IgvVector** retval) override {
    if (!retval) return E_POINTER;
    *retval = nullptr;
    return guarded(common_, [&] {
      if (!V) {
        common_.recordError(gv::frame::kParameterWasNull);
        return;
      }
      const Vector3 product = cross(v_, componentsOf(*V));
      gv::platform::ComPtr<IgvVector> result;
      if (FAILED(gv::platform::createInstance(CLSID_gvVector, result)) || !result) {
        common_.recordError(gv::frame::kUnableToRetrieveComObject);
        return;
      }
      result->put_i(product.x);
      result->put_j(product.y);
      result->put_k(product.z);
      *retval = result.detach();
    });
  }

 private:
  static HRESULT get(double value, DOUBLE* pVal) {
    if (!pVal) return E_POINTER;
    *pVal = value;
    return S_OK;
  }
  static HRESULT put(double& slot, DOUBLE value) {
    slot = value;
    return S_OK;
  }

  Vector3 v_;
};

}  // namespace

HRESULT createVector(REFIID riid, void** object) { return gv::frame::createObject<VectorObject>(riid, object); }

}  // namespace gv::analysis::objects

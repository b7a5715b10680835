// gvVector: three doubles (i, j, k) with the vector arithmetic of
// hillshading. Dot and CrossProduct read the other vector through its
// interface, so any IgvVector will do; a missing one records 2.
#include "classes.h"
#include "gv/frame/server.h"
#include "gv/typelib/gvanalysis_bases.h"
#include "math/vector3.h"

namespace gv::analysis::objects {
namespace {

Vector3 componentsOf(IgvVector& v) {
  Vector3 out;
  v.get_i(&out.x);
  v.get_j(&out.y);
  v.get_k(&out.z);
  return out;
}

class VectorObject final : public gv::frame::ObjectBase<IgvVector> {
  void getI(DOUBLE& pVal) override { pVal = v_.x; }
  void putI(DOUBLE newVal) override { v_.x = newVal; }
  void getJ(DOUBLE& pVal) override { pVal = v_.y; }
  void putJ(DOUBLE newVal) override { v_.y = newVal; }
  void getK(DOUBLE& pVal) override { pVal = v_.z; }
  void putK(DOUBLE newVal) override { v_.z = newVal; }

  void doNormalize() override { v_ = normalized(v_); }

  void doDot(IgvVector* V, DOUBLE& retval) override {
    if (!V) return common_.recordError(gv::frame::kParameterWasNull);
    retval = dot(v_, componentsOf(*V));
  }

  void doCrossProduct(IgvVector* V, IgvVector*& retval) override {
    if (!V) return common_.recordError(gv::frame::kParameterWasNull);
    const Vector3 product = cross(v_, componentsOf(*V));
    gv::platform::ComPtr<IgvVector> result;
    if (FAILED(gv::platform::createInstance(CLSID_gvVector, result)) || !result)
      return common_.recordError(gv::frame::kUnableToRetrieveComObject);
    result->put_i(product.x);
    result->put_j(product.y);
    result->put_k(product.z);
    retval = result.detach();
  }

  Vector3 v_;
};

}  // namespace

HRESULT createVector(REFIID riid, void** object) { return gv::frame::createObject<VectorObject>(riid, object); }

}  // namespace gv::analysis::objects

// gvConversion: conversions between grids, images and shapefiles. Only
// GridToImage (grid_to_image.h) is built; every other member refuses with
// code 10 and its neutral result, so that a client is told, never given an
// empty result that looks like success.
#include "classes.h"
#include "gv/frame/object.h"
#include "gv/frame/server.h"
#include "gv/typelib/gvanalysis_dispatch.h"
#include "objects/grid_to_image.h"

namespace gv::analysis::objects {
namespace {

using gv::frame::CallbackScope;
using gv::frame::guarded;

class ConversionObject final : public gv::frame::AutomationObject<IgvConversion> {
 public:
  HRESULT STDMETHODCALLTYPE GridToImage(IgvGrid* Grid, IgvColorInfo* ci, IgvCallback* cBack,
                                        IgvImage** retval) override {
    if (!retval) return E_POINTER;
    *retval = nullptr;
    CallbackScope scope(common_, cBack);
    return guarded(common_, [&] { *retval = gridToImage(common_, Grid, ci); });
  }

  HRESULT STDMETHODCALLTYPE GridToShapefile(IgvGrid*, IgvGrid*, IgvCallback* cBack, IgvShapefile** retval) override {
    return notBuilt(retval, cBack);
  }
  HRESULT STDMETHODCALLTYPE GridToGrid(IgvGrid*, gvDataType, IgvCallback* cBack, IgvGrid** retval) override {
    return notBuilt(retval, cBack);
  }
  HRESULT STDMETHODCALLTYPE ShapeToShapeZ(IgvShapefile*, IgvGrid*, IgvCallback* cBack,
                                          IgvShapefile** retval) override {
    return notBuilt(retval, cBack);
  }
  HRESULT STDMETHODCALLTYPE TinToShapefile(IgvTin*, gvShpfileType, IgvCallback* cBack,
                                           IgvShapefile** retval) override {
    return notBuilt(retval, cBack);
  }
  HRESULT STDMETHODCALLTYPE ShapefileToGrid(IgvShapefile*, VARIANT_BOOL, IgvHeader*, DOUBLE, VARIANT_BOOL, SHORT,
                                            IgvGrid** retval) override {
    return notBuilt(retval, nullptr);
  }
  HRESULT STDMETHODCALLTYPE hBitmapToPicture(LONG, IPictureDisp** retval) override {
    return notBuilt(retval, nullptr);
  }
  HRESULT STDMETHODCALLTYPE CopyGridToArrayFLOAT(IgvGrid*, SAFEARRAY**, VARIANT_BOOL* retval) override {
    return notBuiltFlag(retval);
  }
  HRESULT STDMETHODCALLTYPE CopyGridToArrayDOUBLE(IgvGrid*, SAFEARRAY**, VARIANT_BOOL* retval) override {
    return notBuiltFlag(retval);
  }
  HRESULT STDMETHODCALLTYPE CopyGridToArrayLONG(IgvGrid*, SAFEARRAY**, VARIANT_BOOL* retval) override {
    return notBuiltFlag(retval);
  }
  HRESULT STDMETHODCALLTYPE CopyGridToArraySHORT(IgvGrid*, SAFEARRAY**, VARIANT_BOOL* retval) override {
    return notBuiltFlag(retval);
  }
  HRESULT STDMETHODCALLTYPE CopyArrayToGridFLOAT(SAFEARRAY**, IgvGrid**, VARIANT_BOOL* retval) override {
    return notBuiltFlag(retval);
  }
  HRESULT STDMETHODCALLTYPE CopyArrayToGridDOUBLE(SAFEARRAY**, IgvGrid**, VARIANT_BOOL* retval) override {
    return notBuiltFlag(retval);
  }
  HRESULT STDMETHODCALLTYPE CopyArrayToGridLONG(SAFEARRAY**, IgvGrid**, VARIANT_BOOL* retval) override {
    return notBuiltFlag(retval);
  }
  HRESULT STDMETHODCALLTYPE CopyArrayToGridSHORT(SAFEARRAY**, IgvGrid**, VARIANT_BOOL* retval) override {
    return notBuiltFlag(retval);
  }

 private:
  // A conversion this library does not have yet: null, and code 10
  // "Interface Not Supported" to the callback in effect.
  template <class T>
  HRESULT notBuilt(T** retval, IgvCallback* cBack) {
    if (!retval) return E_POINTER;
    *retval = nullptr;
    CallbackScope scope(common_, cBack);
    return guarded(common_, [&] { common_.recordError(gv::frame::kInterfaceNotSupported); });
  }
  HRESULT notBuiltFlag(VARIANT_BOOL* retval) {
    if (!retval) return E_POINTER;
    *retval = 0;
    return guarded(common_, [&] { common_.recordError(gv::frame::kInterfaceNotSupported); });
  }
};

}  // namespace

HRESULT createConversion(REFIID riid, void** object) {
  return gv::frame::createObject<ConversionObject>(riid, object);
}

}  // namespace gv::analysis::objects

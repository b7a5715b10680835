// gvHeader: a free-standing, type-neutral grid header. Clients fill one to
// create a grid; gvGrid hands out a new one as a snapshot of a grid's
// header. The no-data value is held as a double.
#include <string>

#include "classes.h"
#include "gv/frame/object.h"
#include "gv/frame/server.h"
#include "gv/frame/variant_values.h"
#include "gv/typelib/gvraster_dispatch.h"

namespace gv::raster::objects {
namespace {

using gv::frame::guarded;
using gv::platform::Bstr;

class Header final : public gv::frame::AutomationObject<IgvHeader> {
 public:
  HRESULT STDMETHODCALLTYPE get_NumberCols(LONG* pVal) override { return get(pVal, columns_); }
  HRESULT STDMETHODCALLTYPE put_NumberCols(LONG newVal) override { return putCount(newVal, columns_); }
  HRESULT STDMETHODCALLTYPE get_NumberRows(LONG* pVal) override { return get(pVal, rows_); }
  HRESULT STDMETHODCALLTYPE put_NumberRows(LONG newVal) override { return putCount(newVal, rows_); }

  HRESULT STDMETHODCALLTYPE get_NodataValue(VARIANT* pVal) override {
    if (!pVal) return E_POINTER;
    VariantInit(pVal);
    pVal->vt = VT_R8;
    pVal->dblVal = nodata_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_NodataValue(VARIANT newVal) override {
    return guarded(common_, [&] {
      double value = 0;
      if (!gv::frame::variantToDouble(newVal, value)) {
        common_.recordError(gv::frame::kInvalidVariantType);
        return;
      }
      nodata_ = value;
    });
  }

  HRESULT STDMETHODCALLTYPE get_dX(DOUBLE* pVal) override { return get(pVal, dX_); }
  HRESULT STDMETHODCALLTYPE put_dX(DOUBLE newVal) override { return putCellSize(newVal, dX_); }
  HRESULT STDMETHODCALLTYPE get_dY(DOUBLE* pVal) override { return get(pVal, dY_); }
  HRESULT STDMETHODCALLTYPE put_dY(DOUBLE newVal) override { return putCellSize(newVal, dY_); }
  HRESULT STDMETHODCALLTYPE get_XllCenter(DOUBLE* pVal) override { return get(pVal, xllCenter_); }
  HRESULT STDMETHODCALLTYPE put_XllCenter(DOUBLE newVal) override {
    xllCenter_ = newVal;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_YllCenter(DOUBLE* pVal) override { return get(pVal, yllCenter_); }
  HRESULT STDMETHODCALLTYPE put_YllCenter(DOUBLE newVal) override {
    yllCenter_ = newVal;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE get_Projection(BSTR* pVal) override { return getText(pVal, projection_); }
  HRESULT STDMETHODCALLTYPE put_Projection(BSTR newVal) override { return putText(newVal, projection_); }
  HRESULT STDMETHODCALLTYPE get_Notes(BSTR* pVal) override { return getText(pVal, notes_); }
  HRESULT STDMETHODCALLTYPE put_Notes(BSTR newVal) override { return putText(newVal, notes_); }

 private:
  template <typename V>
  static HRESULT get(V* pVal, V value) {
    if (!pVal) return E_POINTER;
    *pVal = value;
    return S_OK;
  }
  // Counts of 0 and more are kept; a negative one is refused with 9.
  HRESULT putCount(LONG value, LONG& slot) {
    if (value < 0) {
      common_.recordError(gv::frame::kInvalidParameterValue);
    } else {
      slot = value;
    }
    return S_OK;
  }
  // Cell sizes stay positive: 0, negative values and NaN are refused with 9.
  HRESULT putCellSize(double value, double& slot) {
    if (!(value > 0.0)) {
      common_.recordError(gv::frame::kInvalidParameterValue);
    } else {
      slot = value;
    }
    return S_OK;
  }
  static HRESULT getText(BSTR* pVal, const Bstr& text) {
    if (!pVal) return E_POINTER;
    *pVal = SysAllocStringLen(text.get(), SysStringLen(text.get()));
    return S_OK;
  }
  HRESULT putText(BSTR value, Bstr& slot) {
    return guarded(common_, [&] { slot = Bstr::attach(SysAllocStringLen(value, SysStringLen(value))); });
  }

  LONG columns_ = 0;
  LONG rows_ = 0;
  double nodata_ = -1.0;
  double dX_ = 1.0;
  double dY_ = 1.0;
  double xllCenter_ = 0.0;
  double yllCenter_ = 0.0;
  Bstr projection_{u""};
  Bstr notes_{u""};
};

}  // namespace

HRESULT createHeader(REFIID riid, void** object) { return gv::frame::createObject<Header>(riid, object); }

}  // namespace gv::raster::objects

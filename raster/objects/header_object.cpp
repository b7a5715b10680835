// gvHeader: a free-standing, type-neutral grid header. Clients fill one to
// create a grid; gvGrid hands out a new one as a snapshot of a grid's
// header. The no-data value is held as a double.
#include <string>

#include "classes.h"
#include "gv/frame/server.h"
#include "gv/frame/variant_values.h"
#include "gv/typelib/gvraster_bases.h"

namespace gv::raster::objects {
namespace {

using gv::platform::Bstr;

class Header final : public gv::frame::ObjectBase<IgvHeader> {
  void getNumberCols(LONG& pVal) override { pVal = columns_; }
  void putNumberCols(LONG newVal) override { putCount(newVal, columns_); }
  void getNumberRows(LONG& pVal) override { pVal = rows_; }
  void putNumberRows(LONG newVal) override { putCount(newVal, rows_); }

  void getNodataValue(VARIANT& pVal) override {
    pVal.vt = VT_R8;
    pVal.dblVal = nodata_;
  }
  void putNodataValue(const VARIANT& newVal) override {
    double value = 0;
    if (!gv::frame::variantToDouble(newVal, value)) {
      common_.recordError(gv::frame::kInvalidVariantType);
      return;
    }
    nodata_ = value;
  }

  void getDX(DOUBLE& pVal) override { pVal = dX_; }
  void putDX(DOUBLE newVal) override { putCellSize(newVal, dX_); }
  void getDY(DOUBLE& pVal) override { pVal = dY_; }
  void putDY(DOUBLE newVal) override { putCellSize(newVal, dY_); }
  void getXllCenter(DOUBLE& pVal) override { pVal = xllCenter_; }
  void putXllCenter(DOUBLE newVal) override { xllCenter_ = newVal; }
  void getYllCenter(DOUBLE& pVal) override { pVal = yllCenter_; }
  void putYllCenter(DOUBLE newVal) override { yllCenter_ = newVal; }

  void getProjection(BSTR& pVal) override { pVal = copyOf(projection_); }
  void putProjection(BSTR newVal) override { projection_ = Bstr::attach(copyOf(newVal)); }
  void getNotes(BSTR& pVal) override { pVal = copyOf(notes_); }
  void putNotes(BSTR newVal) override { notes_ = Bstr::attach(copyOf(newVal)); }

  // Counts of 0 and more are kept; a negative one is refused with 9.
  void putCount(LONG value, LONG& slot) {
    if (value < 0) {
      common_.recordError(gv::frame::kInvalidParameterValue);
    } else {
      slot = value;
    }
  }
  // Cell sizes stay positive: 0, negative values and NaN are refused with 9.
  void putCellSize(double value, double& slot) {
    if (!(value > 0.0)) {
      common_.recordError(gv::frame::kInvalidParameterValue);
    } else {
      slot = value;
    }
  }
  static BSTR copyOf(BSTR text) { return SysAllocStringLen(text, SysStringLen(text)); }
  static BSTR copyOf(const Bstr& text) { return copyOf(text.get()); }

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

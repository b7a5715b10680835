// gvBoundBox: an axis-aligned box in X, Y, Z and a measure range. The
// setters swap a minimum greater than its maximum, per axis; a new box is
// all zeros.
#include <utility>

#include "classes.h"
#include "gv/frame/server.h"
#include "gv/typelib/gvfeature_bases.h"

namespace gv::feature::objects {
namespace {

// Equal values stay as they are, and so does a pair with a NaN, for which the comparison is false.
void ordered(double& lo, double& hi) {
  if (lo > hi) std::swap(lo, hi);
}

// Both setters store the values first and then order each pair, so the getters can return the
// members unchecked.
class BoundBox final : public gv::frame::ObjectBase<IgvBoundBox> {
  // Each axis is ordered by itself: X given as 5 and 2 is kept as 2 to 5 while Y and Z stay as
  // passed. The measure range is left alone.
  void doSetBounds(DOUBLE xMin, DOUBLE yMin, DOUBLE zMin, DOUBLE xMax, DOUBLE yMax, DOUBLE zMax) override {
    xMin_ = xMin, yMin_ = yMin, zMin_ = zMin, xMax_ = xMax, yMax_ = yMax, zMax_ = zMax;
    ordered(xMin_, xMax_);
    ordered(yMin_, yMax_);
    ordered(zMin_, zMax_);
  }
  void doGetBounds(DOUBLE& xMin, DOUBLE& yMin, DOUBLE& zMin, DOUBLE& xMax, DOUBLE& yMax, DOUBLE& zMax) override {
    xMin = xMin_, yMin = yMin_, zMin = zMin_, xMax = xMax_, yMax = yMax_, zMax = zMax_;
  }
  void getXMin(DOUBLE& pVal) override { pVal = xMin_; }
  void getXMax(DOUBLE& pVal) override { pVal = xMax_; }
  void getYMin(DOUBLE& pVal) override { pVal = yMin_; }
  void getYMax(DOUBLE& pVal) override { pVal = yMax_; }
  void getZMin(DOUBLE& pVal) override { pVal = zMin_; }
  void getZMax(DOUBLE& pVal) override { pVal = zMax_; }
  void getMMin(DOUBLE& pVal) override { pVal = mMin_; }
  void getMMax(DOUBLE& pVal) override { pVal = mMax_; }
  void doGetMeasureBounds(DOUBLE& mMin, DOUBLE& mMax) override { mMin = mMin_, mMax = mMax_; }
  // Independent of doSetBounds, so the two setters may be called in either order.
  void doSetMeasureBounds(DOUBLE mMin, DOUBLE mMax) override {
    mMin_ = mMin, mMax_ = mMax;
    ordered(mMin_, mMax_);
  }

  // Outside the setters each minimum is at most its maximum, NaN aside.
  double xMin_ = 0, yMin_ = 0, zMin_ = 0, xMax_ = 0, yMax_ = 0, zMax_ = 0, mMin_ = 0, mMax_ = 0;
};

}  // namespace

HRESULT createBoundBox(REFIID riid, void** object) { return gv::frame::createObject<BoundBox>(riid, object); }

}  // namespace gv::feature::objects

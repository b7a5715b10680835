/*
 * Makes a point or a box through its class identifier and fills it in from plain numbers. Both
 * functions return null when the object can't be made, so callers must test the result; what the
 * setters return is not looked at.
 */
#include "classes.h"

namespace gv::feature::objects {

using gv::platform::ComPtr;

ComPtr<IgvPoint> newPoint(double x, double y, double z, double m, IgvCallback* callback) {
  ComPtr<IgvPoint> point;
  if (FAILED(gv::platform::createInstance(CLSID_gvPoint, point)) || !point) return nullptr;
  if (callback) point->put_GlobalCallback(callback);
  point->put_X(x);
  point->put_Y(y);
  point->put_Z(z);
  point->put_M(m);
  return point;
}

ComPtr<IgvBoundBox> newBox(double xMin, double yMin, double zMin, double xMax, double yMax, double zMax,
                           double mMin, double mMax) {
  ComPtr<IgvBoundBox> box;
  if (FAILED(gv::platform::createInstance(CLSID_gvBoundBox, box)) || !box) return nullptr;
  box->SetBounds(xMin, yMin, zMin, xMax, yMax, zMax);
  box->SetMeasureBounds(mMin, mMax);
  return box;
}

}  // namespace gv::feature::objects

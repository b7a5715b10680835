// gvPoint: one vertex, X Y Z and a measure M, all stored unchecked.
#include "classes.h"
#include "gv/frame/server.h"
#include "gv/typelib/gvfeature_bases.h"

namespace gv::feature::objects {
namespace {

class Point final : public gv::frame::ObjectBase<IgvPoint> {
  void getX(DOUBLE& pVal) override { pVal = x_; }
  void putX(DOUBLE newVal) override { x_ = newVal; }
  void getY(DOUBLE& pVal) override { pVal = y_; }
  void putY(DOUBLE newVal) override { y_ = newVal; }
  void getZ(DOUBLE& pVal) override { pVal = z_; }
  void putZ(DOUBLE newVal) override { z_ = newVal; }
  void getM(DOUBLE& pVal) override { pVal = m_; }
  void putM(DOUBLE newVal) override { m_ = newVal; }

  double x_ = 0, y_ = 0, z_ = 0, m_ = 0;
};

}  // namespace

HRESULT createPoint(REFIID riid, void** object) { return gv::frame::createObject<Point>(riid, object); }

}  // namespace gv::feature::objects

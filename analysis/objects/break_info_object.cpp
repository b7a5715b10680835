// gvBreakInfo: one colour break of a scheme. Every property is stored as
// given, without checks: a break whose LowValue exceeds its HighValue is
// kept and simply never holds a value. The bounds and colours of a new
// break are 0.
#include "classes.h"
#include "gv/frame/server.h"
#include "gv/typelib/gvanalysis_bases.h"

namespace gv::analysis::objects {
namespace {

class BreakInfoObject final : public gv::frame::ObjectBase<IgvBreakInfo> {
  void getHighColor(OLE_COLOR& pVal) override { pVal = highColor_; }
  void putHighColor(OLE_COLOR newVal) override { highColor_ = newVal; }
  void getLowColor(OLE_COLOR& pVal) override { pVal = lowColor_; }
  void putLowColor(OLE_COLOR newVal) override { lowColor_ = newVal; }
  void getHighValue(DOUBLE& pVal) override { pVal = highValue_; }
  void putHighValue(DOUBLE newVal) override { highValue_ = newVal; }
  void getLowValue(DOUBLE& pVal) override { pVal = lowValue_; }
  void putLowValue(DOUBLE newVal) override { lowValue_ = newVal; }
  void getColoringType(gvColoringType& pVal) override { pVal = coloringType_; }
  void putColoringType(gvColoringType newVal) override { coloringType_ = newVal; }
  void getGradientModel(gvGradientModel& pVal) override { pVal = gradientModel_; }
  void putGradientModel(gvGradientModel newVal) override { gradientModel_ = newVal; }

  OLE_COLOR highColor_ = 0;
  OLE_COLOR lowColor_ = 0;
  double highValue_ = 0.0;
  double lowValue_ = 0.0;
  gvColoringType coloringType_ = gvHillshade;
  gvGradientModel gradientModel_ = gvLinear;
};

}  // namespace

HRESULT createBreakInfo(REFIID riid, void** object) {
  return gv::frame::createObject<BreakInfoObject>(riid, object);
}

}  // namespace gv::analysis::objects

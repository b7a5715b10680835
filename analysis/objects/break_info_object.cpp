// gvBreakInfo: one colour break of a scheme. Every property is stored as
// given, without checks: a break whose LowValue exceeds its HighValue is
// kept and simply never holds a value. The bounds and colours of a new
// break are 0.
#include "classes.h"
#include "gv/frame/object.h"
#include "gv/frame/server.h"
#include "gv/typelib/gvanalysis_dispatch.h"

namespace gv::analysis::objects {
namespace {

template <typename T, typename Out>
HRESULT read(const T& value, Out* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = value;
  return S_OK;
}

class BreakInfoObject final : public gv::frame::AutomationObject<IgvBreakInfo> {
 public:
  HRESULT STDMETHODCALLTYPE get_HighColor(OLE_COLOR* pVal) override { return read(highColor_, pVal); }
  HRESULT STDMETHODCALLTYPE put_HighColor(OLE_COLOR newVal) override { return store(highColor_, newVal); }
  HRESULT STDMETHODCALLTYPE get_LowColor(OLE_COLOR* pVal) override { return read(lowColor_, pVal); }
  HRESULT STDMETHODCALLTYPE put_LowColor(OLE_COLOR newVal) override { return store(lowColor_, newVal); }
  HRESULT STDMETHODCALLTYPE get_HighValue(DOUBLE* pVal) override { return read(highValue_, pVal); }
  HRESULT STDMETHODCALLTYPE put_HighValue(DOUBLE newVal) override { return store(highValue_, newVal); }
  HRESULT STDMETHODCALLTYPE get_LowValue(DOUBLE* pVal) override { return read(lowValue_, pVal); }
  HRESULT STDMETHODCALLTYPE put_LowValue(DOUBLE newVal) override { return store(lowValue_, newVal); }
  HRESULT STDMETHODCALLTYPE get_ColoringType(gvColoringType* pVal) override { return read(coloringType_, pVal); }
  HRESULT STDMETHODCALLTYPE put_ColoringType(gvColoringType newVal) override {
    return store(coloringType_, newVal);
  }
  HRESULT STDMETHODCALLTYPE get_GradientModel(gvGradientModel* pVal) override {
    return read(gradientModel_, pVal);
  }
  HRESULT STDMETHODCALLTYPE put_GradientModel(gvGradientModel newVal) override {
    return store(gradientModel_, newVal);
  }

 private:
  template <typename T>
  static HRESULT store(T& slot, T value) {
    slot = value;
    return S_OK;
  }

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

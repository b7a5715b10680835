// gvColorInfo: a colour scheme. An ordered list of breaks shared with the
// client (a break changed after insertion changes the scheme; the first
// break that holds a value wins, so order matters), the colour of cells
// without data, and the lighting of hillshading.
//
// The light vector starts as (0, -0.707, 1), which is neither of unit
// length nor the direction of the initial azimuth and elevation; it keeps
// that value until SetLightSource is called (or SetDefaults restores it).
#include <cmath>
#include <vector>

#include "classes.h"
#include "gv/frame/server.h"
#include "gv/typelib/gvanalysis_bases.h"
#include "math/vector3.h"

namespace gv::analysis::objects {
namespace {

using gv::platform::ComPtr;

constexpr Vector3 kInitialLight{0.0, -0.707, 1.0};
constexpr double kInitialIntensity = 0.7;

// The three colours (OLE_COLOR) of a ready-made two-break scheme: A at the
// low end, B at the middle, C at the high end.
struct Preset {
  OLE_COLOR a, b, c;
};
constexpr Preset kPresets[] = {
    {680970, 4031175, 8772849},      // gvFallLeaves
    {680970, 1670553, 16777215},     // gvSummerMountains
    {6409939, 7370891, 16777215},    // gvDesert
    {14723945, 15788706, 16777215},  // gvGlaciers
    {4685892, 1989419, 11066535},    // gvMeadow
    {164, 4227327, 12582911},        // gvValleyFires
    {13666611, 10937314, 7705239},   // gvDeadSea
    {13666611, 8179670, 4560950},    // gvHighway1
};

class ColorInfoObject final : public gv::frame::ObjectBase<IgvColorInfo> {
  void getNumBreaks(LONG& pVal) override { pVal = static_cast<LONG>(breaks_.size()); }
  void getAmbientIntensity(DOUBLE& pVal) override { pVal = ambient_; }
  void putAmbientIntensity(DOUBLE newVal) override { storeIntensity(ambient_, newVal); }
  void getLightSourceIntensity(DOUBLE& pVal) override { pVal = intensity_; }
  void putLightSourceIntensity(DOUBLE newVal) override { storeIntensity(intensity_, newVal); }
  void getLightSourceAzimuth(DOUBLE& pVal) override { pVal = azimuth_; }
  void getLightSourceElevation(DOUBLE& pVal) override { pVal = elevation_; }

  void doSetLightSource(DOUBLE Azimuth, DOUBLE Elevation) override {
    if (!(Elevation >= 0.0 && Elevation <= 180.0))
      return common_.recordError(gv::frame::kValueOutOfRange0To180);
    // A NaN azimuth is refused like one out of range: it has no whole degrees.
    if (!(Azimuth >= -360.0 && Azimuth <= 360.0))
      return common_.recordError(gv::frame::kValueOutOfRangeMinus360To360);
    azimuth_ = Azimuth;
    elevation_ = Elevation;
    light_ = lightDirection(static_cast<int>(std::trunc(Azimuth)), static_cast<int>(std::trunc(Elevation)));
  }

  void doInsertBreak(IgvBreakInfo* BrkInfo) override {
    if (!BrkInfo) return common_.recordError(gv::frame::kParameterWasNull);
    breaks_.emplace_back(BrkInfo);
  }

  void getBreak(LONG Index, IgvBreakInfo*& pVal) override {
    if (!indexOk(Index)) return;
    ComPtr<IgvBreakInfo> copy = breaks_[static_cast<std::size_t>(Index)];
    pVal = copy.detach();
  }

  void doDeleteBreak(LONG Index) override {
    if (!indexOk(Index)) return;
    ComPtr<IgvBreakInfo> removed = std::move(breaks_[static_cast<std::size_t>(Index)]);
    breaks_.erase(breaks_.begin() + Index);
  }

  void doClear() override { clearBreaks(); }

  void getNoDataColor(OLE_COLOR& pVal) override { pVal = noDataColor_; }
  void putNoDataColor(OLE_COLOR newVal) override { noDataColor_ = newVal; }

  void doSetDefaults(DOUBLE LowValue, DOUBLE HighValue, gvPredefinedColors Preset) override {
    // The two breaks are made first, so a scheme whose breaks cannot be
    // created stays as it was.
    ComPtr<IgvBreakInfo> first, second;
    const bool known = Preset >= 0 && Preset < static_cast<LONG>(std::size(kPresets));
    if (known && (!newBreak(first) || !newBreak(second)))
      return common_.recordError(gv::frame::kUnableToRetrieveComObject);
    ambient_ = kInitialIntensity;
    intensity_ = kInitialIntensity;
    light_ = kInitialLight;
    noDataColor_ = 0;
    clearBreaks();
    if (!known) return;  // no breaks, and no error
    if (LowValue > HighValue) std::swap(LowValue, HighValue);
    const double mid = (LowValue + HighValue) * 0.5;
    const auto& colours = kPresets[Preset];
    first->put_LowValue(LowValue);
    first->put_HighValue(mid);
    first->put_LowColor(colours.a);
    first->put_HighColor(colours.b);
    second->put_LowValue(mid);
    second->put_HighValue(HighValue);
    second->put_LowColor(colours.b);
    second->put_HighColor(colours.c);
    breaks_.push_back(std::move(first));
    breaks_.push_back(std::move(second));
  }

  void doGetLightSource(IgvVector*& retval) override {
    ComPtr<IgvVector> vector;
    if (FAILED(gv::platform::createInstance(CLSID_gvVector, vector)) || !vector)
      return common_.recordError(gv::frame::kUnableToRetrieveComObject);
    vector->put_i(light_.x);
    vector->put_j(light_.y);
    vector->put_k(light_.z);
    retval = vector.detach();
  }

 private:
  void storeIntensity(double& slot, double value) {
    if (!(value >= 0.0 && value <= 1.0)) {
      common_.recordError(gv::frame::kValueOutOfRange0To1);
      return;
    }
    slot = value;
  }

  bool indexOk(LONG index) {
    if (index >= 0 && static_cast<std::size_t>(index) < breaks_.size()) return true;
    common_.recordError(gv::frame::kIndexOutOfBounds);
    return false;
  }

  // Released from the front. A break's Release may run client code, so
  // each leaves the list before it is released.
  void clearBreaks() {
    while (!breaks_.empty()) {
      ComPtr<IgvBreakInfo> front = std::move(breaks_.front());
      breaks_.erase(breaks_.begin());
    }
  }

  static bool newBreak(ComPtr<IgvBreakInfo>& out) {
    return SUCCEEDED(gv::platform::createInstance(CLSID_gvBreakInfo, out)) && out;
  }

  std::vector<ComPtr<IgvBreakInfo>> breaks_;
  double ambient_ = kInitialIntensity;
  double intensity_ = kInitialIntensity;
  double azimuth_ = 90.0;
  double elevation_ = 45.0;
  Vector3 light_ = kInitialLight;
  OLE_COLOR noDataColor_ = 0;
};

}  // namespace

HRESULT createColorInfo(REFIID riid, void** object) {
  return gv::frame::createObject<ColorInfoObject>(riid, object);
}

}  // namespace gv::analysis::objects

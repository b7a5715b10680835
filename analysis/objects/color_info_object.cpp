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
#include "gv/frame/object.h"
#include "gv/frame/server.h"
#include "gv/typelib/gvanalysis_dispatch.h"
#include "math/vector3.h"

namespace gv::analysis::objects {
namespace {

using gv::frame::guarded;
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

class ColorInfoObject final : public gv::frame::AutomationObject<IgvColorInfo> {
 public:
  HRESULT STDMETHODCALLTYPE get_NumBreaks(LONG* pVal) override {
    if (!pVal) return E_POINTER;
    *pVal = static_cast<LONG>(breaks_.size());
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE get_AmbientIntensity(DOUBLE* pVal) override {
    if (!pVal) return E_POINTER;
    *pVal = ambient_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AmbientIntensity(DOUBLE newVal) override {
    return guarded(common_, [&] { storeIntensity(ambient_, newVal); });
  }
  HRESULT STDMETHODCALLTYPE get_LightSourceIntensity(DOUBLE* pVal) override {
    if (!pVal) return E_POINTER;
    *pVal = intensity_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_LightSourceIntensity(DOUBLE newVal) override {
    return guarded(common_, [&] { storeIntensity(intensity_, newVal); });
  }
  HRESULT STDMETHODCALLTYPE get_LightSourceAzimuth(DOUBLE* pVal) override {
    if (!pVal) return E_POINTER;
    *pVal = azimuth_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_LightSourceElevation(DOUBLE* pVal) override {
    if (!pVal) return E_POINTER;
    *pVal = elevation_;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE SetLightSource(DOUBLE Azimuth, DOUBLE Elevation) override {
    return guarded(common_, [&] {
      if (!(Elevation >= 0.0 && Elevation <= 180.0)) {
        common_.recordError(gv::frame::kValueOutOfRange0To180);
        return;
      }
      // A NaN azimuth is refused like one out of range: it has no whole degrees.
      if (!(Azimuth >= -360.0 && Azimuth <= 360.0)) {
        common_.recordError(gv::frame::kValueOutOfRangeMinus360To360);
        return;
      }
      azimuth_ = Azimuth;
      elevation_ = Elevation;
      light_ = lightDirection(static_cast<int>(std::trunc(Azimuth)), static_cast<int>(std::trunc(Elevation)));
    });
  }

  HRESULT STDMETHODCALLTYPE InsertBreak(IgvBreakInfo* BrkInfo) override {
    return guarded(common_, [&] {
      if (!BrkInfo) {
        common_.recordError(gv::frame::kParameterWasNull);
        return;
      }
      breaks_.emplace_back(BrkInfo);
    });
  }

  HRESULT STDMETHODCALLTYPE get_Break(LONG Index, IgvBreakInfo** pVal) override {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    return guarded(common_, [&] {
      if (!indexOk(Index)) return;
      ComPtr<IgvBreakInfo> copy = breaks_[static_cast<std::size_t>(Index)];
      *pVal = copy.detach();
    });
  }

  HRESULT STDMETHODCALLTYPE DeleteBreak(LONG Index) override {
    return guarded(common_, [&] {
      if (!indexOk(Index)) return;
      ComPtr<IgvBreakInfo> removed = std::move(breaks_[static_cast<std::size_t>(Index)]);
      breaks_.erase(breaks_.begin() + Index);
    });
  }

  HRESULT STDMETHODCALLTYPE Clear() override {
    return guarded(common_, [&] { clearBreaks(); });
  }

  HRESULT STDMETHODCALLTYPE get_NoDataColor(OLE_COLOR* pVal) override {
    if (!pVal) return E_POINTER;
    *pVal = noDataColor_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_NoDataColor(OLE_COLOR newVal) override {
    noDataColor_ = newVal;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE SetDefaults(DOUBLE LowValue, DOUBLE HighValue, gvPredefinedColors Preset) override {
    return guarded(common_, [&] {
      // The two breaks are made first, so a scheme whose breaks cannot be
      // created stays as it was.
      ComPtr<IgvBreakInfo> first, second;
      const bool known = Preset >= 0 && Preset < static_cast<LONG>(std::size(kPresets));
      if (known && (!newBreak(first) || !newBreak(second))) {
        common_.recordError(gv::frame::kUnableToRetrieveComObject);
        return;
      }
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
    });
  }

  HRESULT STDMETHODCALLTYPE GetLightSource(IgvVector** retval) override {
    if (!retval) return E_POINTER;
    *retval = nullptr;
    return guarded(common_, [&] {
      ComPtr<IgvVector> vector;
      if (FAILED(gv::platform::createInstance(CLSID_gvVector, vector)) || !vector) {
        common_.recordError(gv::frame::kUnableToRetrieveComObject);
        return;
      }
      vector->put_i(light_.x);
      vector->put_j(light_.y);
      vector->put_k(light_.z);
      *retval = vector.detach();
    });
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

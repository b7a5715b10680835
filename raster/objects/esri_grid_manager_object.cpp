// gvESRIGridManager: housekeeping for ESRI grids through the grid manager.
// It holds one grid manager (and with it a use of ESRI's grid library) for
// its lifetime; it has no Key, never records an error, and never calls its
// GlobalCallback.
#include "classes.h"
#include "gv/frame/object.h"
#include "gv/frame/server.h"
#include "gv/raster/grid_manager.h"
#include "gv/typelib/gvraster_dispatch.h"

namespace gv::raster::objects {
namespace {

using gv::frame::result;

// The member boundary of an object that records nothing: an exception (only
// running out of memory can happen) leaves the failure result in place.
template <class Body>
HRESULT quietly(Body&& body) noexcept {
  try {
    body();
  } catch (...) {
  }
  return S_OK;
}

class EsriGridManager final : public gv::frame::AutomationObject<IgvESRIGridManager> {
 public:
  HRESULT STDMETHODCALLTYPE get_LastErrorCode(LONG* pVal) override {
    if (!pVal) return E_POINTER;
    *pVal = 0;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE CanUseESRIGrids(VARIANT_BOOL* retval) override {
    if (!retval) return E_POINTER;
    *retval = 0;
    return quietly([&] { *retval = result(manager_.canUseEsriGrids()); });
  }

  HRESULT STDMETHODCALLTYPE DeleteESRIGrids(BSTR Filename, VARIANT_BOOL* retval) override {
    if (!retval) return E_POINTER;
    *retval = 0;
    return quietly([&] {
      const std::string name = gv::platform::bstrToUtf8(Filename);
      *retval = result(manager_.deleteGrid(name.c_str(), ESRI_GRID));
    });
  }

  // An existing directory, or a name that does not exist and has no
  // extension, names an ESRI grid.
  HRESULT STDMETHODCALLTYPE IsESRIGrid(BSTR Filename, VARIANT_BOOL* retval) override {
    if (!retval) return E_POINTER;
    *retval = 0;
    return quietly([&] {
      const std::string name = gv::platform::bstrToUtf8(Filename);
      *retval = result(manager_.getGridType(name.c_str()) == ESRI_GRID);
    });
  }

 private:
  GridManager manager_;
};

}  // namespace

HRESULT createEsriGridManager(REFIID riid, void** object) {
  return gv::frame::createObject<EsriGridManager>(riid, object);
}

}  // namespace gv::raster::objects

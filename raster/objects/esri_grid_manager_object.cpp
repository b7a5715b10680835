// gvESRIGridManager: housekeeping for ESRI grids through the grid manager.
// It holds one grid manager (and with it a use of ESRI's grid library) for
// its lifetime; it has no Key, never records an error, and never calls its
// GlobalCallback.
#include "classes.h"
#include "gv/frame/server.h"
#include "gv/raster/grid_manager.h"
#include "gv/typelib/gvraster_bases.h"

namespace gv::raster::objects {
namespace {

using gv::frame::result;

class EsriGridManager final : public gv::frame::ObjectBase<IgvESRIGridManager> {
  // Records nothing: LastErrorCode is always 0, and a body that throws (only
  // running out of memory can happen) leaves the failure result in place.
  long takeLastError() noexcept override { return 0; }
  void recordUnexpected(long) noexcept override {}

  void doCanUseESRIGrids(VARIANT_BOOL& retval) override { retval = result(manager_.canUseEsriGrids()); }

  void doDeleteESRIGrids(BSTR Filename, VARIANT_BOOL& retval) override {
    const std::string name = gv::platform::bstrToUtf8(Filename);
    retval = result(manager_.deleteGrid(name.c_str(), ESRI_GRID));
  }

  // An existing directory, or a name that does not exist and has no
  // extension, names an ESRI grid.
  void doIsESRIGrid(BSTR Filename, VARIANT_BOOL& retval) override {
    const std::string name = gv::platform::bstrToUtf8(Filename);
    retval = result(manager_.getGridType(name.c_str()) == ESRI_GRID);
  }

  GridManager manager_;
};

}  // namespace

HRESULT createEsriGridManager(REFIID riid, void** object) {
  return gv::frame::createObject<EsriGridManager>(riid, object);
}

}  // namespace gv::raster::objects

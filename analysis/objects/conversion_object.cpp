// gvConversion: conversions between grids, images and shapefiles. Built:
// GridToImage (grid_to_image.h), GridToShapefile (grid_to_shapefile.h),
// ShapefileToGrid (shapefile_to_grid.h); every
// other member refuses with
// code 10 "Interface Not Supported" and its neutral result, so that a client
// is told, never handed an empty result that looks like success.
#include "classes.h"
#include "gv/frame/server.h"
#include "gv/typelib/gvanalysis_bases.h"
#include "objects/grid_arrays.h"
#include "objects/grid_to_grid.h"
#include "objects/grid_to_image.h"
#include "objects/grid_to_shapefile.h"
#include "objects/shapefile_to_grid.h"

namespace gv::analysis::objects {
namespace {

class ConversionObject final : public gv::frame::ObjectBase<IgvConversion> {
  void doGridToImage(IgvGrid* Grid, IgvColorInfo* ci, IgvImage*& retval) override {
    retval = gridToImage(common_, Grid, ci);
  }

  void doGridToShapefile(IgvGrid* Grid, IgvGrid* ConnectionGrid, IgvShapefile*& retval) override {
    retval = gridToShapefile(common_, Grid, ConnectionGrid);
  }
  void doGridToGrid(IgvGrid* Grid, gvDataType OutDataType, IgvGrid*& retval) override {
    retval = gridToGrid(common_, Grid, OutDataType);
  }
  void doShapeToShapeZ(IgvShapefile*, IgvGrid*, IgvShapefile*&) override { notBuilt(); }
  void doTinToShapefile(IgvTin*, gvShpfileType, IgvShapefile*&) override { notBuilt(); }
  void doShapefileToGrid(IgvShapefile* Shpfile, VARIANT_BOOL UseShapefileBounds, IgvHeader* GridHeader,
                         DOUBLE /*Cellsize*/, VARIANT_BOOL UseShapeNumber, SHORT SingleValue,
                         IgvGrid*& retval) override {
    retval = shapefileToGrid(common_, Shpfile, UseShapefileBounds != 0, GridHeader, UseShapeNumber != 0,
                             SingleValue);
  }
  void doHBitmapToPicture(LONG, IPictureDisp*&) override { notBuilt(); }
  void doCopyGridToArrayFLOAT(IgvGrid* g, SAFEARRAY*& a, VARIANT_BOOL& r) override {
    r = gv::frame::result(copyGridToArray<FLOAT>(common_, g, gvFloat, a));
  }
  void doCopyGridToArrayDOUBLE(IgvGrid* g, SAFEARRAY*& a, VARIANT_BOOL& r) override {
    r = gv::frame::result(copyGridToArray<DOUBLE>(common_, g, gvDouble, a));
  }
  void doCopyGridToArrayLONG(IgvGrid* g, SAFEARRAY*& a, VARIANT_BOOL& r) override {
    r = gv::frame::result(copyGridToArray<LONG>(common_, g, gvLong, a));
  }
  void doCopyGridToArraySHORT(IgvGrid* g, SAFEARRAY*& a, VARIANT_BOOL& r) override {
    r = gv::frame::result(copyGridToArray<SHORT>(common_, g, gvShort, a));
  }
  void doCopyArrayToGridFLOAT(SAFEARRAY*& a, IgvGrid*& g, VARIANT_BOOL& r) override {
    r = gv::frame::result(copyArrayToGrid<FLOAT>(common_, a, g, gvFloat));
  }
  void doCopyArrayToGridDOUBLE(SAFEARRAY*& a, IgvGrid*& g, VARIANT_BOOL& r) override {
    r = gv::frame::result(copyArrayToGrid<DOUBLE>(common_, a, g, gvDouble));
  }
  void doCopyArrayToGridLONG(SAFEARRAY*& a, IgvGrid*& g, VARIANT_BOOL& r) override {
    r = gv::frame::result(copyArrayToGrid<LONG>(common_, a, g, gvLong));
  }
  void doCopyArrayToGridSHORT(SAFEARRAY*& a, IgvGrid*& g, VARIANT_BOOL& r) override {
    r = gv::frame::result(copyArrayToGrid<SHORT>(common_, a, g, gvShort));
  }

  // A conversion this library does not have yet: the base has already set
  // the neutral result; the code goes to the callback in effect.
  void notBuilt() { common_.recordError(gv::frame::kInterfaceNotSupported); }
};

}  // namespace

HRESULT createConversion(REFIID riid, void** object) {
  return gv::frame::createObject<ConversionObject>(riid, object);
}

}  // namespace gv::analysis::objects

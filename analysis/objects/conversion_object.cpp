// gvConversion: conversions between grids, images, shapefiles, surfaces,
// pictures and arrays; each member's work lives in the file its header names.
#include "classes.h"
#include "gv/frame/server.h"
#include "gv/typelib/gvanalysis_bases.h"
#include "objects/bitmap_picture.h"
#include "objects/grid_arrays.h"
#include "objects/grid_to_grid.h"
#include "objects/grid_to_image.h"
#include "objects/grid_to_shapefile.h"
#include "objects/shape_to_shapez.h"
#include "objects/shapefile_to_grid.h"
#include "objects/tin_to_shapefile.h"

namespace gv::analysis::objects {
namespace {

// The object adds no fields of its own: each method passes the inherited common_ and its arguments
// to a free function and hands back what that returns. Argument checks belong in those functions,
// not in the forwarders.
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
  void doShapeToShapeZ(IgvShapefile* Shapefile, IgvGrid* Grid, IgvShapefile*& retval) override {
    retval = shapeToShapeZ(common_, Shapefile, Grid);
  }
  void doTinToShapefile(IgvTin* Tin, gvShpfileType Type, IgvShapefile*& retval) override {
    retval = tinToShapefile(common_, Tin, Type);
  }
  void doShapefileToGrid(IgvShapefile* Shpfile, VARIANT_BOOL UseShapefileBounds, IgvHeader* GridHeader,
                         DOUBLE /*Cellsize*/, VARIANT_BOOL UseShapeNumber, SHORT SingleValue,
                         IgvGrid*& retval) override {
    // Both flags become plain bools by comparison with 0, so VARIANT_TRUE, which is -1, and other
    // nonzero values such as 1 count as true.
    retval = shapefileToGrid(common_, Shpfile, UseShapefileBounds != 0, GridHeader, UseShapeNumber != 0,
                             SingleValue);
  }
  // Once the picture is made it owns hBitmap, so the caller must not delete the handle afterwards.
  // A null retval means the error has been recorded in common_.
  void doHBitmapToPicture(LONG hBitmap, IPictureDisp*& retval) override {
    retval = pictureOfBitmap(common_, hBitmap);
  }
  // The template argument fixes the element type of the array and the gvDataType the type the grid
  // must have, so the two must be changed together. A grid of another type gives a false result.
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
  // Array and grid arrive by reference but are passed on by value, so the client's two pointers
  // stay as they were and only cells of the grid are written. The copies in the other direction
  // can set their array reference.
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
};

}  // namespace

HRESULT createConversion(REFIID riid, void** object) {
  return gv::frame::createObject<ConversionObject>(riid, object);
}

}  // namespace gv::analysis::objects

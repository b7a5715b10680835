// gvMerge: mosaics grids of one cell size into a new grid (GridMerge), and
// unites two polygon shapes of a shapefile (ShapeMerge).
#include <cmath>
#include <vector>

#include "gv/frame/errors.h"
#include "gv/frame/object_progress.h"
#include "gv/frame/server.h"
#include "gv/platform/safearray_access.h"
#include "gv/typelib/gvanalysis_bases.h"
#include "objects/geometry_classes.h"
#include "objects/grid_cells.h"
#include "objects/forwarded_code.h"
#include "objects/shape_clip.h"

namespace gv::analysis::objects {
namespace {

using gv::platform::ComPtr;
namespace frame = gv::frame;

// Cells along one axis between the outer cell centres: trunc(span / size + 1),
// except that a quotient within 1e-6 of a whole number is that number, so
// that rounding in the division (tiles of 89.994067... m cells) cannot drop
// a column.
LONG cellsAlong(double span, double size) {
  double quotient = span / size;
  double whole = std::round(quotient);
  if (std::fabs(quotient - whole) <= 1e-6) quotient = whole;
  return static_cast<LONG>(std::trunc(quotient + 1));
}

struct Tile {
  ComPtr<IgvGrid> grid;
  GridShape shape;
};

class MergeObject final : public frame::ObjectBase<IgvMerge> {
  void doGridMerge(const VARIANT& Grids, BSTR MergeFilename, VARIANT_BOOL InRam,
                   gvGridFileType GridFileType, IgvGrid*& retval) override {
    std::vector<Tile> tiles;
    if (!collect(Grids, tiles)) return;
    if (tiles.empty()) return common_.recordError(frame::kRowsOrColumnsZero);

    const GridShape& first = tiles.front().shape;
    double xMin = first.xllCenter, yMin = first.yllCenter;
    double xMax = xMin + (first.columns - 1) * first.dX, yMax = yMin + (first.rows - 1) * first.dY;
    gvDataType type = gvInvalidDataType;
    tiles.front().grid->get_DataType(&type);
    std::int64_t total = 0;
    for (std::size_t k = 0; k < tiles.size(); ++k) {
      const GridShape& s = tiles[k].shape;
      if (k > 0) {
        if (s.dX != first.dX) return common_.recordError(frame::kIncompatibleDx);
        if (s.dY != first.dY) return common_.recordError(frame::kIncompatibleDy);
        xMin = std::min(xMin, s.xllCenter);
        yMin = std::min(yMin, s.yllCenter);
        xMax = std::max(xMax, s.xllCenter + (s.columns - 1) * s.dX);
        yMax = std::max(yMax, s.yllCenter + (s.rows - 1) * s.dY);
        gvDataType other = gvInvalidDataType;
        tiles[k].grid->get_DataType(&other);
        if (other > type && other != gvUnknown) type = other;
      }
      total += static_cast<std::int64_t>(s.rows) * s.columns;
    }
    if (type == gvUnknown || type == gvInvalidDataType) return common_.recordError(frame::kInvalidDataType);
    if (total <= 0) return common_.recordError(frame::kRowsOrColumnsZero);

    ComPtr<IgvGrid> merged = createMerged(first, xMin, xMax, yMin, yMax, type, MergeFilename, InRam,
                                          GridFileType);
    if (!merged) return;
    if (!copyTiles(tiles, *merged.get(), total)) return common_.recordError(frame::kUnrecoverableError);
    retval = merged.detach();
  }

  // The grids of the array, in order; false (with the code) when it is no
  // array of objects or an element is no grid.
  bool collect(const VARIANT& grids, std::vector<Tile>& tiles) {
    const VARTYPE wanted = VT_ARRAY | VT_DISPATCH;
    SAFEARRAY* array = nullptr;
    if (grids.vt == wanted) array = grids.parray;
    else if (grids.vt == (wanted | VT_BYREF) && grids.pparray) array = *grids.pparray;
    if (!array) {
      common_.recordError(frame::kInvalidVariantType);
      return false;
    }
    gv::platform::SafeArrayView<IDispatch*> elements(array);
    if (!elements) {
      common_.recordError(frame::kInvalidVariantType);
      return false;
    }
    for (std::size_t i = 0; i < elements.size(); ++i) {
      IDispatch* element = elements[i];
      if (!element) continue;
      Tile tile;
      element->QueryInterface(IID_IgvGrid, tile.grid.putVoid());
      if (!tile.grid) {
        tiles.clear();
        common_.recordError(frame::kInterfaceNotSupported);
        return false;
      }
      tile.shape = gridShape(*tile.grid.get());
      tiles.push_back(std::move(tile));
    }
    return true;
  }

  ComPtr<IgvGrid> createMerged(const GridShape& first, double xMin, double xMax, double yMin, double yMax,
                               gvDataType type, BSTR filename, VARIANT_BOOL inRam, gvGridFileType fileType) {
    ComPtr<IgvHeader> header;
    ComPtr<IgvGrid> merged;
    if (gv::platform::createInstance(CLSID_gvHeader, header) != S_OK || !header ||
        gv::platform::createInstance(CLSID_gvGrid, merged) != S_OK || !merged) {
      common_.recordError(frame::kUnableToRetrieveComObject);
      return nullptr;
    }
    header->put_NumberCols(cellsAlong(xMax - xMin, first.dX));
    header->put_NumberRows(cellsAlong(yMax - yMin, first.dY));
    header->put_dX(first.dX);
    header->put_dY(first.dY);
    header->put_NodataValue(*first.nodata.get());
    header->put_XllCenter(xMin);
    header->put_YllCenter(yMin);
    VARIANT_BOOL created = VARIANT_FALSE;
    merged->CreateNew(filename, header.get(), type, *first.nodata.get(), inRam, fileType,
                      common_.callbackInEffect(), &created);
    if (!created) {
      common_.recordError(codeOf(*merged.get(), frame::kCouldntCreateFile));
      return nullptr;
    }
    return merged;
  }

  // From the last grid to the first, so that where grids overlap the one
  // listed first wins; cells holding their grid's no-data value are skipped.
  // False when a grid was closed or reopened under the copy (by a progress
  // callback).
  bool copyTiles(const std::vector<Tile>& tiles, IgvGrid& merged, std::int64_t total) {
    GridShape target = gridShape(merged);
    GridRowAccess out(merged);
    frame::ObjectProgress progress(common_, "GridMerge");
    std::int64_t done = 0;
    std::vector<double> row;
    for (auto tile = tiles.rbegin(); tile != tiles.rend(); ++tile) {
      const GridShape& s = tile->shape;
      LONG c0 = 0, r0 = 0;
      merged.ProjToCell(s.xllCenter, s.yllCenter + (s.rows - 1) * s.dY, &c0, &r0);
      const double nodata = numberOf(*s.nodata.get());
      GridRowAccess in(*tile->grid.get());
      row.resize(static_cast<std::size_t>(std::max(s.columns, 0L)));
      // Callbacks run only inside reports (and the merged grid's creation):
      // the grid is looked at again at its start and after each report.
      if (!stillShaped(*tile->grid.get(), s)) return false;
      for (long r = 0; r < s.rows; ++r) {
        in.read(r, 0, s.columns, row.data());
        const long targetRow = r + r0;
        if (targetRow >= 0 && targetRow < target.rows) writeRun(out, row, c0, targetRow, target.columns, nodata);
        // Progress counts every cell, so no percentage is skipped however
        // long the rows are.
        const int reported = progress.last();
        progress.updateEach(done, s.columns, total);
        done += s.columns;
        if (progress.last() != reported && r + 1 < s.rows && !stillShaped(*tile->grid.get(), s)) return false;
      }
    }
    return true;
  }

  // Runs of cells with data, clipped to the merged grid's columns.
  static void writeRun(GridRowAccess& out, const std::vector<double>& row, long c0, long targetRow,
                       long targetColumns, double nodata) {
    const long n = static_cast<long>(row.size());
    long c = std::max(0L, -c0);
    const long end = std::min(n, targetColumns - c0);
    while (c < end) {
      while (c < end && row[static_cast<std::size_t>(c)] == nodata) ++c;
      long start = c;
      while (c < end && row[static_cast<std::size_t>(c)] != nodata) ++c;
      if (c > start) out.write(targetRow, start + c0, c - start, row.data() + start);
    }
  }

  void doShapeMerge(IgvShapefile* Shapes, LONG IndexOne, LONG IndexTwo, IgvShape*& retval) override {
    if (!Shapes) return common_.recordError(frame::kParameterWasNull);
    LONG count = 0;
    Shapes->get_NumShapes(&count);
    if (IndexOne < 0 || IndexOne >= count || IndexTwo < 0 || IndexTwo >= count)
      return common_.recordError(frame::kIndexOutOfBounds);
    ComPtr<IgvShape> one, two;
    Shapes->get_Shape(IndexOne, one.put());
    Shapes->get_Shape(IndexTwo, two.put());
    if (!one || !two) return common_.recordError(codeOf(*Shapes, frame::kUnableToRetrieveComObject));
    retval = clipShapes(common_, gvPOP_UNION, one.get(), two.get());
  }
};

}  // namespace

HRESULT createMerge(REFIID riid, void** object) {
  return gv::frame::createObject<MergeObject>(riid, object);
}

}  // namespace gv::analysis::objects

#include "objects/shapefile_to_grid.h"

#include <cstdint>

#include "burn/digital_line.h"
#include "gv/frame/errors.h"
#include "gv/frame/variant_values.h"
#include "gv/platform/bstr.h"
#include "gv/platform/variant.h"
#include "objects/row_companion_choice.h"

namespace gv::analysis::objects {
namespace {

using gv::platform::ComPtr;

// The largest shape index a 16-bit cell holds.
constexpr long kLargestShapeNumber = 32767;

bool isPolygonType(gvShpfileType type) {
  return type == gvSHP_POLYGON || type == gvSHP_POLYGONZ || type == gvSHP_POLYGONM;
}

// Writes one value into cells. Horizontal runs of the companion path go in
// one PutRowValues; each cell is converted and checked as Value would.
class CellWriter {
 public:
  CellWriter(IgvGrid& grid, short value) : grid_(grid), value_(value) {
    if (rowCompanionsWanted()) grid.QueryInterface(IID_IgvGridRows, reinterpret_cast<void**>(rows_.put()));
  }
  ~CellWriter() { flush(); }

  void put(long column, long row) {
    if (!rows_) {
      VARIANT v;
      VariantInit(&v);
      v.vt = VT_I2;
      v.iVal = value_;
      grid_.put_Value(static_cast<LONG>(column), static_cast<LONG>(row), v);
      return;
    }
    if (count_ > 0 && row == row_ && column == first_ + count_ && count_ < kRun) {
      ++count_;
      return;
    }
    flush();
    row_ = row;
    first_ = column;
    count_ = 1;
  }

  void flush() {
    if (count_ == 0) return;
    for (long i = 0; i < count_; ++i) run_[i] = value_;
    rows_->PutRowValues(static_cast<LONG>(row_), static_cast<LONG>(first_), static_cast<LONG>(count_), run_);
    count_ = 0;
  }

 private:
  static constexpr long kRun = 256;
  IgvGrid& grid_;
  ComPtr<IgvGridRows> rows_;
  short value_;
  long row_ = 0, first_ = 0, count_ = 0;
  double run_[kRun];
};

// Burns one shape; false (code recorded) when a point cannot be had.
bool burnShape(gv::frame::CommonState& state, IgvGrid& grid, IgvShape& shape, short value) {
  LONG n = 0;
  shape.get_NumPoints(&n);
  if (n < 0) return true;
  CellWriter writer(grid, value);
  LONG previousColumn = 0, previousRow = 0;
  for (LONG i = 0; i <= n; ++i) {
    ComPtr<IgvPoint> point;
    if (i < n) {
      shape.get_Point(i, point.put());
    } else {
      gvShpfileType type = gvSHP_NULLSHAPE;
      shape.get_ShapeType(&type);
      if (!isPolygonType(type)) return true;
      shape.get_Point(0, point.put());
    }
    if (!point) {
      LONG code = 0;
      shape.get_LastErrorCode(&code);
      writer.flush();
      state.recordError(code);
      return false;
    }
    double x = 0.0, y = 0.0;
    point->get_X(&x);
    point->get_Y(&y);
    LONG column = 0, row = 0;
    grid.ProjToCell(x, y, &column, &row);
    if (i > 0)
      burn::forEachLineCell(previousColumn, previousRow, column, row,
                            [&writer](long c, long r) { writer.put(c, r); });
    previousColumn = column;
    previousRow = row;
  }
  return true;
}

}  // namespace

IgvGrid* shapefileToGrid(gv::frame::CommonState& state, IgvShapefile* shapes, bool useShapefileBounds,
                         IgvHeader* header, bool useShapeNumber, short singleValue) {
  if (!shapes) {
    state.recordError(gv::frame::kParameterWasNull);
    return nullptr;
  }
  ComPtr<IgvGrid> grid;
  if (FAILED(gv::platform::createInstance(CLSID_gvGrid, grid)) || !grid) {
    state.recordError(gv::frame::kUnableToRetrieveComObject);
    return nullptr;
  }
  // How a header would be made from the shapefile's extents and a cell size
  // is not settled: the grid object goes back as it was created.
  if (useShapefileBounds) return grid.detach();
  if (!header) {
    state.recordError(gv::frame::kInvalidParameterValue);
    return nullptr;
  }
  gv::platform::Variant nodata;
  header->get_NodataValue(nodata.get());
  std::int16_t nodataCell = 0;
  gv::frame::variantToShort(*nodata.get(), nodataCell);
  if (!useShapeNumber && singleValue == nodataCell) {
    state.recordError(gv::frame::kInvalidParameterValue);
    return nullptr;
  }
  // Shape numbers beyond 32767 would wrap to negative cells, burning shapes
  // with values that belong to no shape: refused before anything is made.
  LONG count = 0;
  shapes->get_NumShapes(&count);
  if (useShapeNumber && count - 1 > kLargestShapeNumber) {
    state.recordError(gv::frame::kInvalidParameterValue);
    return nullptr;
  }

  VARIANT_BOOL created = 0;
  gv::platform::Bstr noName(u"");
  grid->CreateNew(noName.get(), header, gvShort, *nodata.get(), -1, gvUseExtension,
                  state.callbackInEffect(), &created);
  if (!created) {
    LONG code = 0;
    grid->get_LastErrorCode(&code);
    state.recordError(code);
    return nullptr;
  }

  for (LONG i = 0; i < count; ++i) {
    ComPtr<IgvShape> shape;
    shapes->get_Shape(i, shape.put());
    if (!shape) {
      state.recordError(gv::frame::kParameterWasNull);
      break;
    }
    const short value = useShapeNumber ? static_cast<short>(i) : singleValue;
    if (!burnShape(state, *grid.get(), *shape.get(), value)) break;
  }
  return grid.detach();
}

}  // namespace gv::analysis::objects

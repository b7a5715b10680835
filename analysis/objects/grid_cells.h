// Whole-grid access through the grid interfaces for the grid utilities: the
// header's numbers and no-data value, and rows of cells as doubles through
// the grid's row companion when it offers one (the same values as Value,
// without a VARIANT per cell), else cell by cell through Value
// (GV_CELL_BY_CELL=1 forces Value: row_companion_choice.h).
#pragma once

#include "gv/platform/com.h"
#include "gv/platform/variant.h"
#include "gv/typelib/gvanalysis.h"
#include "gv/typelib/gvraster.h"

namespace gv::analysis::objects {

// A VARIANT read as a number with the cell-value rules; 0 when it is none.
double numberOf(const VARIANT& value);

struct GridShape {
  long columns = 0;
  long rows = 0;
  double dX = 0, dY = 0, xllCenter = 0, yllCenter = 0;
  gv::platform::Variant nodata;
};

// The header snapshot of a grid (zeros when it has none).
GridShape gridShape(IgvGrid& grid);

// The grid still has the layout of the snapshot: size, cell size,
// placement and no-data value. A callback run while an analysis reads a
// grid may close or reopen it; the rest of its rows would then be zeros or
// another grid's.
bool stillShaped(IgvGrid& grid, const GridShape& snapshot);

class GridRowAccess {
 public:
  explicit GridRowAccess(IgvGrid& grid);
  void read(long row, long first, long count, double* out);
  // Cells converted to the grid's type as Value converts a double.
  void write(long row, long first, long count, const double* values);
  // False when every cell goes through Value.
  bool byRows() const { return static_cast<bool>(rows_); }

 private:
  IgvGrid& grid_;
  gv::platform::ComPtr<IgvGridRows> rows_;
};

}  // namespace gv::analysis::objects

/*
 * Copies a grid's header numbers into a plain snapshot and moves stretches of a row between the
 * grid and arrays of doubles. The row access object chooses once, when constructed, between bulk
 * rows and single cells, and its reads and writes both follow that choice. The snapshot can later
 * be compared with the live grid to notice a changed layout.
 */
#include "objects/grid_cells.h"

#include "gv/frame/variant_values.h"
#include "objects/row_companion_choice.h"

namespace gv::analysis::objects {

using gv::platform::ComPtr;

double numberOf(const VARIANT& value) {
  double out = 0.0;
  return gv::frame::variantToDouble(value, out) ? out : 0.0;
}

GridShape gridShape(IgvGrid& grid) {
  GridShape shape;
  ComPtr<IgvHeader> header;
  grid.get_Header(header.put());
  if (!header) return shape;
  LONG columns = 0, rows = 0;
  header->get_NumberCols(&columns);
  header->get_NumberRows(&rows);
  shape.columns = columns;
  shape.rows = rows;
  header->get_dX(&shape.dX);
  header->get_dY(&shape.dY);
  header->get_XllCenter(&shape.xllCenter);
  header->get_YllCenter(&shape.yllCenter);
  header->get_NodataValue(shape.nodata.get());
  return shape;
}

// The no-data values are compared as numbers, not as VARIANTs, so the same number held in another
// VARIANT type still matches.
bool stillShaped(IgvGrid& grid, const GridShape& snapshot) {
  const GridShape now = gridShape(grid);
  return now.columns == snapshot.columns && now.rows == snapshot.rows && now.dX == snapshot.dX &&
         now.dY == snapshot.dY && now.xllCenter == snapshot.xllCenter && now.yllCenter == snapshot.yllCenter &&
         numberOf(*now.nodata.get()) == numberOf(*snapshot.nodata.get());
}

GridRowAccess::GridRowAccess(IgvGrid& grid) : grid_(grid) {
  if (rowCompanionsWanted()) grid.QueryInterface(IID_IgvGridRows, rows_.putVoid());
}

void GridRowAccess::read(long row, long first, long count, double* out) {
  if (rows_) {
    rows_->GetRowValues(static_cast<LONG>(row), static_cast<LONG>(first), static_cast<LONG>(count), out);
    return;
  }
  VARIANT value;
  VariantInit(&value);
  // Value takes the column first: with first 3 and count 2, columns 3 and 4 of the row land in
  // out[0] and out[1].
  for (long i = 0; i < count; ++i) {
    grid_.get_Value(static_cast<LONG>(first + i), static_cast<LONG>(row), &value);
    out[i] = numberOf(value);
    VariantClear(&value);
  }
}

void GridRowAccess::write(long row, long first, long count, const double* values) {
  if (rows_) {
    rows_->PutRowValues(static_cast<LONG>(row), static_cast<LONG>(first), static_cast<LONG>(count),
                        const_cast<double*>(values));
    return;
  }
  VARIANT value;
  // A VT_R8 VARIANT owns no memory, so one serves the whole loop without being cleared.
  value.vt = VT_R8;
  for (long i = 0; i < count; ++i) {
    value.dblVal = values[i];
    grid_.put_Value(static_cast<LONG>(first + i), static_cast<LONG>(row), value);
  }
}

}  // namespace gv::analysis::objects

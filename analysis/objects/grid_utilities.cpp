#include "objects/grid_utilities.h"

#include <vector>

#include "grid/nodata_fill.h"
#include "gv/frame/errors.h"
#include "gv/frame/object_progress.h"
#include "gv/frame/variant_values.h"
#include "gv/platform/variant.h"
#include "objects/grid_cells.h"
#include "objects/grid_watch.h"

namespace gv::analysis::objects {

namespace frame = gv::frame;

namespace {
// The shape of a grid that has cells; false after recording why not.
bool shapeWithCells(frame::CommonState& common, IgvGrid* grid, GridShape& shape) {
  if (!grid) {
    common.recordError(frame::kParameterWasNull);
    return false;
  }
  shape = gridShape(*grid);
  if (shape.columns <= 0 || shape.rows <= 0) {
    common.recordError(frame::kRowsOrColumnsZero);
    return false;
  }
  return true;
}

bool changedUnder(frame::CommonState& common) {
  common.recordError(frame::kUnrecoverableError);
  return false;
}
}  // namespace

bool gridReplace(frame::CommonState& common, IgvGrid* grid, const VARIANT& oldValue,
                 const VARIANT& newValue) {
  GridShape shape;
  if (!shapeWithCells(common, grid, shape)) return false;
  const double old = numberOf(oldValue);
  const std::int64_t total = static_cast<std::int64_t>(shape.columns) * shape.rows;
  frame::ObjectProgress progress(common, "GridReplace");
  const std::size_t columns = static_cast<std::size_t>(shape.columns);
  std::vector<double> row(columns);
  GridRowAccess cells(*grid);
  // Value turns NewValue into a double before the cell type; through the
  // row companion that double is written in runs of matching cells. A
  // NewValue that is no number goes to Value for every match, so the grid
  // records its own refusal each time, as it always did. The percentages are
  // those of a report after each cell; with runs a row's reports follow its
  // writes.
  double replacement = 0;
  const bool inRuns = cells.byRows() && frame::variantToDouble(newValue, replacement);
  std::vector<double> replacements(inRuns ? columns : 0, replacement);
  VARIANT given = newValue;  // put takes its VARIANT by value; the caller keeps ownership
  GridWatch watch(*grid, shape, progress);
  for (long r = 0; r < shape.rows; ++r) {
    cells.read(r, 0, shape.columns, row.data());
    const std::int64_t rowStart = static_cast<std::int64_t>(shape.columns) * r;
    if (!inRuns) {
      for (long c = 0; c < shape.columns; ++c) {
        if (row[static_cast<std::size_t>(c)] == old)
          grid->put_Value(static_cast<LONG>(c), static_cast<LONG>(r), given);
        progress.update(rowStart + c, total);
        if (!watch.unchanged()) return changedUnder(common);
      }
      continue;
    }
    for (long c = 0; c < shape.columns;) {
      while (c < shape.columns && row[static_cast<std::size_t>(c)] != old) ++c;
      const long runStart = c;
      while (c < shape.columns && row[static_cast<std::size_t>(c)] == old) ++c;
      if (c > runStart) cells.write(r, runStart, c - runStart, replacements.data());
    }
    // The reports of the row's cells, after the row (one division per row).
    progress.updateEach(rowStart - 1, shape.columns, total);
    if (!watch.unchanged()) return changedUnder(common);
  }
  return true;
}

bool gridInterpolateNoData(frame::CommonState& common, IgvGrid* grid) {
  GridShape shape;
  if (!shapeWithCells(common, grid, shape)) return false;
  const double nodata = numberOf(*shape.nodata.get());
  const std::size_t columns = static_cast<std::size_t>(shape.columns);
  const std::size_t n = columns * static_cast<std::size_t>(shape.rows);
  std::vector<double> values(n);
  std::vector<std::uint8_t> valid(n);
  GridRowAccess cells(*grid);
  frame::ObjectProgress progress(common, "GridInterpolateNoData: Reading");
  GridWatch watch(*grid, shape, progress);
  for (long r = 0; r < shape.rows; ++r) {
    double* out = values.data() + static_cast<std::size_t>(r) * columns;
    cells.read(r, 0, shape.columns, out);
    for (std::size_t c = 0; c < columns; ++c) valid[r * columns + c] = out[c] != nodata;
    progress.update(r + 1, shape.rows);
    if (!watch.unchanged()) return changedUnder(common);
  }
  std::vector<std::uint8_t> before = valid;
  progress.phase("GridInterpolateNoData: Filling");
  grid::fillNoData(values, valid, shape.columns, shape.rows, shape.dX, shape.dY,
                   [&](std::int64_t filled, std::int64_t missing) { progress.update(filled, missing); });
  progress.phase("GridInterpolateNoData: Writing");
  // The filling's callbacks may have closed the grid or remade it.
  if (!watch.stillNow()) return changedUnder(common);
  for (long r = 0; r < shape.rows; ++r) {
    for (std::size_t c = 0; c < columns; ++c) {
      const std::size_t i = r * columns + c;
      if (before[i] || !valid[i]) continue;
      cells.write(r, static_cast<long>(c), 1, &values[i]);
    }
    progress.update(r + 1, shape.rows);
    if (!watch.unchanged()) return changedUnder(common);
  }
  return true;
}

}  // namespace gv::analysis::objects

// A triangulated surface through the cell centres of a grid.
#pragma once

#include <functional>

#include "tin/surface.h"

namespace gv::analysis::tin {

struct GridLayout {
  long columns = 0, rows = 0;
  double xllCenter = 0, yllCenter = 0, dX = 0, dY = 0;
  double nodata = 0;
};

// Every cell with data becomes a vertex at its centre (rows from the top,
// columns from the left); every square of four neighbouring centres with
// data becomes two triangles (lower-left, lower-right, upper-right and
// lower-left, upper-right, upper-left), a square with three of them one
// triangle of those three, all counter-clockwise. The surface passes
// through every cell with data, so no such cell lies off it. readRow(r,
// cells) fills the columns of row r; progress(done, total) counts rows and
// answers whether to go on. out is left as it was unless the surface is
// made.
enum class GridSurfaceResult { kMade, kTooManyCells, kStopped };
GridSurfaceResult surfaceOfGrid(const GridLayout& grid, const std::function<void(long, double*)>& readRow,
                                const std::function<bool(long, long)>& progress, Surface& out);

}  // namespace gv::analysis::tin

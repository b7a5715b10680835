// GridToShapefile over the interfaces of the class grid, the optional
// connection grid, a working gvGrid of doubled resolution and a new polygon
// gvShapefile: every connected region of one value of 0 or more becomes one
// single-part polygon (its outer ring, thinned) with the value in PolygonID.
#pragma once

#include "gv/frame/common_members.h"
#include "gv/typelib/gvanalysis.h"

namespace gv::analysis::objects {

// The new in-memory shapefile, or null with the code recorded on state: 2
// without a grid, 404 for a grid without rows or columns, 9 for a no-data
// value of 0 or more (or no number), 1004 for a corner of two cells of one
// value with no usable connection value, 18 when an object cannot be made.
// Progress goes to state's callback in effect, one phase after the other.
IgvShapefile* gridToShapefile(gv::frame::CommonState& state, IgvGrid* grid, IgvGrid* connection);

// With GV_CELL_BY_CELL=1 the class grid is read through Value even when it
// offers IgvGridRows.

}  // namespace gv::analysis::objects

// ShapefileToGrid over the interfaces of the shapefile, its shapes and
// points, the caller's header and a new gvGrid: every shape's vertices are
// joined by digital lines in point order (a polygon closed back to its first
// vertex) and the cells they cross take the shape's index or one value.
#pragma once

#include "gv/frame/common_members.h"
#include "gv/typelib/gvanalysis.h"

namespace gv::analysis::objects {

// The new 16-bit grid, or null with the code recorded on state: 2 without a
// shapefile, 18 when no gvGrid can be created, 9 without a header, for a
// single value equal to the nodata value, or for more shapes than a 16-bit
// cell can number, the grid's own code when its CreateNew fails. With
// useShapefileBounds true the grid object is returned as it was created.
// A shape or point that cannot be had ends the burn with its code; the grid,
// burnt so far, is still returned.
IgvGrid* shapefileToGrid(gv::frame::CommonState& state, IgvShapefile* shapes, bool useShapefileBounds,
                         IgvHeader* header, bool useShapeNumber, short singleValue);

// With GV_CELL_BY_CELL=1 in the environment cells go through Value even when
// the grid offers IgvGridRows.

}  // namespace gv::analysis::objects

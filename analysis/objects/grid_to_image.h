// GridToImage over the interfaces of the grid, the colour scheme and the
// image: what it reads from each, in order, and how it reaches cells and
// pixels (the row companions IgvGridRows and IgvImageRows when the objects
// have them, Value cell by cell otherwise, with the same results).
#pragma once

#include "gv/frame/common_members.h"
#include "gv/typelib/gvanalysis.h"

namespace gv::analysis::objects {

// The new image, or null with the code recorded on state (2 for a missing
// grid or scheme, 404 for a grid without rows or columns, 18 when no
// gvImage can be created). Progress "GridToImage" goes to state's callback
// in effect.
IgvImage* gridToImage(gv::frame::CommonState& state, IgvGrid* grid, IgvColorInfo* scheme);

// With GV_CELL_BY_CELL=1 in the environment the row companions are left
// unused and every cell and pixel goes through Value, as for objects that
// have no companions: the two paths can be compared on the same objects.

}  // namespace gv::analysis::objects

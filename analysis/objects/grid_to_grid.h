// GridToGrid: a copy of a grid in memory with cells of another type.
#pragma once

#include "gv/frame/common_members.h"
#include "gv/typelib/gvanalysis.h"

namespace gv::analysis::objects {

IgvGrid* gridToGrid(gv::frame::CommonState& common, IgvGrid* grid, gvDataType outType);

}  // namespace gv::analysis::objects

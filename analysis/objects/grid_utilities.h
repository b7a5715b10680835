// The grid members of gvGeneric: replacing one cell value by another, and
// filling no-data cells from their neighbours (grid/nodata_fill.h).
#pragma once

#include "gv/frame/common_members.h"
#include "gv/typelib/gvanalysis.h"

namespace gv::analysis::objects {

bool gridReplace(gv::frame::CommonState& common, IgvGrid* grid, const VARIANT& oldValue,
                 const VARIANT& newValue);

bool gridInterpolateNoData(gv::frame::CommonState& common, IgvGrid* grid);

}  // namespace gv::analysis::objects

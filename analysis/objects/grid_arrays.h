// Copying all cells of a grid to and from a one-dimensional automation
// array (row r, column c at element r * columns + c), for grids whose cell
// type is the array's element type.
#pragma once

#include "gv/frame/common_members.h"
#include "gv/typelib/gvanalysis.h"

namespace gv::analysis::objects {

// 0 without a code for a grid of another cell type; the caller's old array
// is destroyed when the new one takes its slot.
template <class T>
bool copyGridToArray(gv::frame::CommonState& common, IgvGrid* grid, gvDataType type, SAFEARRAY*& array);

// Refuses (16) an array of another element type or shape and (9) one with
// fewer than rows x columns elements instead of reading beyond its end.
template <class T>
bool copyArrayToGrid(gv::frame::CommonState& common, SAFEARRAY* array, IgvGrid* grid, gvDataType type);

}  // namespace gv::analysis::objects

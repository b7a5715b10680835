// Format and cell-type detection from a grid's name and file, shared by the
// engine and the grid manager.
#pragma once

#include "gv/raster/export.h"
#include "gv/raster/types.h"

namespace gv::raster {

// The format a name stands for:
//   - null or empty: INVALID_GRID_TYPE;
//   - an existing directory (trailing separators ignored): ESRI_GRID;
//   - an existing file: its extension, without regard to case: ASC ->
//     ASCII_GRID, BGD -> BINARY_GRID, DDF -> SDTS_GRID, else invalid;
//   - a name that does not exist: when its last '.', '/' or '\' is a dot, the
//     last three characters (upper-cased; names shorter than 5 characters are
//     invalid) decide as above; otherwise (a separator last, or none of the
//     three) ESRI_GRID, since a new ESRI grid is named by its directory.
GV_RASTER_API GRID_TYPE gridTypeFromName(const char* name);

// The cell type recorded in a binary grid file (the 32-bit code at byte 40);
// INVALID_DATA_TYPE when the file cannot be read that far or the code is
// not one of 0..3.
GV_RASTER_API DATA_TYPE binaryGridDataType(const char* filename);

}  // namespace gv::raster

// Format and cell-type detection from a grid's name and file, shared by the
// engine and the grid manager.
#pragma once

#include "gv/raster/export.h"
#include "gv/raster/types.h"

namespace gv::raster {

// The format a name stands for: gridFormatOfName (gv/raster/grid_format.h).
GV_RASTER_API GRID_TYPE gridTypeFromName(const char* name);

// The cell type recorded in a binary grid file (the 32-bit code at byte 40);
// INVALID_DATA_TYPE when the file cannot be read that far or the code is
// not one of 0..3.
GV_RASTER_API DATA_TYPE binaryGridDataType(const char* filename);

}  // namespace gv::raster

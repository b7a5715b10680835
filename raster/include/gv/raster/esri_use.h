// The use count of ESRI's grid library. Every engine object (typed grids,
// grid, GridManager) holds one use for its lifetime: the library is loaded
// with the first use made while it is not ready and unloaded when the last
// use is released.
#pragma once

#include "gv/raster/export.h"

namespace gv::raster {

GV_RASTER_API void esriRegisterUse();
GV_RASTER_API void esriReleaseUse();

}  // namespace gv::raster

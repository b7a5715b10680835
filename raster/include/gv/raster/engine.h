// The exported grid engine of libgvraster in one include, for native
// clients: the enums and ProgressFn, the header classes, dGrid, fGrid,
// lGrid and sGrid, the type-dispatching grid, and GridManager.
#pragma once

#include "gv/raster/grid.h"
#include "gv/raster/grid_manager.h"
#include "gv/raster/header.h"
#include "gv/raster/typed_grid.h"
#include "gv/raster/types.h"

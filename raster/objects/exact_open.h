// A grid opened in memory in the smallest cell type that holds every value
// of its file exactly (IgvGridExact::OpenExact, what gv convert writes
// without --type).
#pragma once

#include <memory>
#include <string>

#include "engine_grid.h"

namespace gv::raster::objects {

struct ExactOpening {
  // The grid, or null when the file could not be read.
  std::shared_ptr<EngineGrid> grid;
  // On failure, the engine whose code says why (null: no cell type at all).
  std::shared_ptr<EngineGrid> failed;
};

ExactOpening openSmallestExact(const std::string& name, GRID_TYPE type, ProgressFn cb);

}  // namespace gv::raster::objects

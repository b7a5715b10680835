// IgvGridRows, the row companion of gvGrid: whole rows of cells as doubles
// for native clients. It is a small object of its own that keeps its grid
// alive and reaches the grid's engine through the grid's own slot, so it
// always sees the grid that is open now.
#pragma once

#include <memory>

#include "engine_grid.h"
#include "gv/frame/common_members.h"
#include "gv/platform/com.h"

namespace gv::raster::objects {

// Hands out a new companion of owner (the gvGrid, whose identity its
// QueryInterface keeps) in *object.
HRESULT queryGridRows(IUnknown* owner, std::shared_ptr<EngineGrid>& engine, gv::frame::CommonState& common,
                      void** object);

}  // namespace gv::raster::objects

// Cell blocks of in-memory grids come from the platform's large buffers.
#include "gv/platform/large_memory.h"
#include "gv/raster/typed_grid.h"

namespace gv::raster::detail {

void CellBlockRelease::operator()(void* block) const { gv::platform::releaseLarge(block, bytes); }

}  // namespace gv::raster::detail

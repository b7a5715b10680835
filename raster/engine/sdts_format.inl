// SDTS DEM transfers are read by a reader of their own that is not part of
// this library yet: until it is, an SDTS grid is a format this build cannot
// read, and opening one records 403 like any other unreadable format.
#include "gv/frame/errors.h"
#include "gv/raster/typed_grid.h"

namespace gv::raster {

template <typename T, typename H>
bool typed_grid<T, H>::sdtsReadDiskToMemory(ProgressFn) {
  recordError(gv::frame::kInvalidGridFileType);
  return false;
}

}  // namespace gv::raster

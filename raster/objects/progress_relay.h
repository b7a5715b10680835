// Engine progress reaches the client's callback of the very call that asked
// for it: the engine's progress function carries the object's common state
// as its context, so a grid opened inside another grid's callback, or two
// grids at work at once, never take each other's reports. The call holds a
// reference to its object, so the state outlives every report.
#pragma once

#include "gv/frame/common_members.h"
#include "gv/raster/types.h"

namespace gv::raster::objects {

// Reports to state's callback in effect as Progress(Key, percent, message).
ProgressFn progressTo(const gv::frame::CommonState& state);

}  // namespace gv::raster::objects

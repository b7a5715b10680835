// The engine reports progress through a plain function that carries no
// object, so the library keeps one current progress target: the grid object
// whose Open, CreateNew or Save is running (or ran last). The relay hands
// each engine report to the target's callback in effect as
// Progress(Key, percent, message); with no target, or no callback in
// effect, reports are dropped. Objects are apartment-threaded, so the target
// is used from one thread only.
#pragma once

#include "gv/frame/common_members.h"

namespace gv::raster::objects {

// Makes state the target of later engine reports.
void setProgressTarget(const gv::frame::CommonState* state);
// Clears the target when it is state (an object going away).
void releaseProgressTarget(const gv::frame::CommonState* state);
// The function handed to the engine.
void relayProgress(int percent, const char* message);

}  // namespace gv::raster::objects

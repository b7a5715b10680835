/*
 * Bridges the engine's plain function callback to a CommonState passed as untyped context, turning
 * a null message into empty text.
 */
#include "progress_relay.h"

namespace gv::raster::objects {
namespace {

void relay(void* context, int percent, const char* message) {
  static_cast<const gv::frame::CommonState*>(context)->reportProgress(percent, message ? message : "");
}

}  // namespace

ProgressFn progressTo(const gv::frame::CommonState& state) {
  return ProgressFn(&relay, const_cast<gv::frame::CommonState*>(&state));
}

}  // namespace gv::raster::objects

#include "progress_relay.h"

namespace gv::raster::objects {
namespace {
const gv::frame::CommonState* gTarget = nullptr;
}  // namespace

void setProgressTarget(const gv::frame::CommonState* state) { gTarget = state; }

void releaseProgressTarget(const gv::frame::CommonState* state) {
  if (gTarget == state) gTarget = nullptr;
}

void relayProgress(int percent, const char* message) {
  if (gTarget) gTarget->reportProgress(percent, message ? message : "");
}

}  // namespace gv::raster::objects

// The classes this library implements; the frame builds the server entry
// points and the registry entries from this table.
#include "gv/frame/server.h"
#include "gv/typelib/gvraster_dispatch.h"

namespace gv::frame {

const ServerDescription& serverDescription() {
  static const ServerDescription description{&gv::typelib::gvrasterLibrary, nullptr, 0};
  return description;
}

}  // namespace gv::frame

// The classes this library implements; the frame builds the server entry
// points and the registry entries from this table.
#include "gv/frame/server.h"
#include "gv/typelib/gvpicture_dispatch.h"
#include "objects/classes.h"

namespace gv::frame {

const ServerDescription& serverDescription() {
  static const ClassEntry classes[] = {{&CLSID_gvImage, &gv::picture::createImage}};
  static const ServerDescription description{&gv::typelib::gvpictureLibrary, classes,
                                             sizeof classes / sizeof classes[0]};
  return description;
}

}  // namespace gv::frame

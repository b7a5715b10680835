// The classes this library implements; the frame builds the server entry
// points and the registry entries from this table.
#include "classes.h"
#include "gv/frame/server.h"
#include "gv/typelib/gvraster_dispatch.h"

namespace gv::frame {

const ServerDescription& serverDescription() {
  static const ClassEntry classes[] = {
      {&CLSID_gvGrid, &gv::raster::objects::createGrid},
      {&CLSID_gvHeader, &gv::raster::objects::createHeader},
      {&CLSID_gvESRIGridManager, &gv::raster::objects::createEsriGridManager},
  };
  static const ServerDescription description{&gv::typelib::gvrasterLibrary, classes,
                                             sizeof classes / sizeof classes[0]};
  return description;
}

}  // namespace gv::frame

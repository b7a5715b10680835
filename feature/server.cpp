// The classes this library implements; the frame builds the server entry
// points and the registry entries from this table.
#include "gv/frame/server.h"
#include "gv/typelib/gvfeature_dispatch.h"
#include "objects/classes.h"

namespace gv::frame {

const ServerDescription& serverDescription() {
  static const ClassEntry classes[] = {
      {&CLSID_gvShapefile, &gv::feature::objects::createShapefile},
      {&CLSID_gvShape, &gv::feature::objects::createShape},
      {&CLSID_gvPoint, &gv::feature::objects::createPoint},
      {&CLSID_gvBoundBox, &gv::feature::objects::createBoundBox},
  };
  static const ServerDescription description{&gv::typelib::gvfeatureLibrary, classes,
                                             sizeof classes / sizeof classes[0]};
  return description;
}

}  // namespace gv::frame

// The classes this library implements; the frame builds the server entry
// points and the registry entries from this table.
#include "gv/frame/server.h"
#include "gv/typelib/gvanalysis_dispatch.h"
#include "objects/classes.h"
#include "objects/geometry_classes.h"

namespace gv::frame {

const ServerDescription& serverDescription() {
  static const ClassEntry classes[] = {
      {&CLSID_gvColorInfo, &gv::analysis::objects::createColorInfo},
      {&CLSID_gvBreakInfo, &gv::analysis::objects::createBreakInfo},
      {&CLSID_gvVector, &gv::analysis::objects::createVector},
      {&CLSID_gvConversion, &gv::analysis::objects::createConversion},
      {&CLSID_gvGeneric, &gv::analysis::objects::createGeneric},
      {&CLSID_gvMerge, &gv::analysis::objects::createMerge},
      {&CLSID_gvShpNetwork, &gv::analysis::objects::createShpNetwork},
      {&CLSID_gvTin, &gv::analysis::objects::createTin},
  };
  static const ServerDescription description{&gv::typelib::gvanalysisLibrary, classes,
                                             sizeof classes / sizeof classes[0]};
  return description;
}

}  // namespace gv::frame

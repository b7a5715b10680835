// The classes this library implements; the frame builds the server entry
// points and the registry entries from this table.
#include "gv/frame/server.h"
#include "gv/typelib/gvtable_dispatch.h"
#include "objects/classes.h"

namespace gv::frame {

const ServerDescription& serverDescription() {
  static const ClassEntry classes[] = {
      {&CLSID_gvTable, &gv::table::objects::createTable},
      {&CLSID_gvField, &gv::table::objects::createField},
  };
  static const ServerDescription description{&gv::typelib::gvtableLibrary, classes,
                                             sizeof classes / sizeof classes[0]};
  return description;
}

}  // namespace gv::frame

// The module-wide state of ESRI's grid i/o library: how many engine objects
// use it, the loaded library and the table of its functions.
//
// The library is loaded by the first use taken while it is not ready and
// unloaded when the last use is released, so it stays loaded exactly while
// engine objects exist. Without an installation the table stays empty and
// every operation that needs a function finds it absent. Used only from the
// apartment thread; nothing here is locked.
#pragma once

#include "esri_functions.h"

namespace gv::raster::esri {

// Addresses resolved by name; a function the library lacks stays null.
struct FunctionTable {
#define GV_ESRI_TABLE_ENTRY(result, name, params) name##Fn name = nullptr;
  GV_ESRI_FUNCTION_LIST(GV_ESRI_TABLE_ENTRY)
#undef GV_ESRI_TABLE_ENTRY
};

// The table in effect: every entry null unless the library is ready.
const FunctionTable& functions();
// True when GridIOSetup succeeded and the table is filled.
bool ready();

}  // namespace gv::raster::esri

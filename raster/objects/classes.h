// The creatable classes of libgvraster, for the class table (server.cpp).
#pragma once

#include "gv/platform/com.h"

namespace gv::raster::objects {

HRESULT createGrid(REFIID riid, void** object);
HRESULT createHeader(REFIID riid, void** object);
HRESULT createEsriGridManager(REFIID riid, void** object);

}  // namespace gv::raster::objects

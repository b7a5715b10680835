// The creatable classes of libgvtable, for the class table (server.cpp).
#pragma once

#include "gv/platform/com.h"

namespace gv::table::objects {

HRESULT createTable(REFIID riid, void** object);
HRESULT createField(REFIID riid, void** object);

}  // namespace gv::table::objects

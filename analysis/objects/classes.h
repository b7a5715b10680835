// The creatable classes of libgvanalysis, for the class table (server.cpp).
#pragma once

#include "gv/platform/com.h"

namespace gv::analysis::objects {

HRESULT createVector(REFIID riid, void** object);
HRESULT createBreakInfo(REFIID riid, void** object);
HRESULT createColorInfo(REFIID riid, void** object);
HRESULT createConversion(REFIID riid, void** object);
HRESULT createShpNetwork(REFIID riid, void** object);
HRESULT createTin(REFIID riid, void** object);

}  // namespace gv::analysis::objects

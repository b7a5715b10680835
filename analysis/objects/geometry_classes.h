// The geometry, grid utility and merging classes of libgvanalysis, for the
// class table (server.cpp).
#pragma once

#include "gv/platform/com.h"

namespace gv::analysis::objects {

HRESULT createGeneric(REFIID riid, void** object);
HRESULT createMerge(REFIID riid, void** object);

}  // namespace gv::analysis::objects

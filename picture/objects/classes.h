// The creatable classes of libgvpicture, for the class table (server.cpp).
#pragma once

#include "gv/platform/com.h"

namespace gv::picture {

HRESULT createImage(REFIID riid, void** object);

}  // namespace gv::picture

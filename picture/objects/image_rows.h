// IgvImageRows, the row companion of gvImage: whole rows of pixels as
// OLE_COLOR values for native clients (the analyses), each pixel exactly as
// Value reads and writes it. It is a small object of its own that keeps its
// image alive and works on the image's core, so it always sees the picture
// the image holds now.
#pragma once

#include "gv/platform/com.h"
#include "image_core.h"

namespace gv::picture {

// A new companion of image (whose identity its QueryInterface keeps).
HRESULT makeImageRows(IUnknown* image, ImageCore& core, void** object);

}  // namespace gv::picture

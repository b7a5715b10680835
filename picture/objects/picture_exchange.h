// The image's exchange with the platform's device contexts and OLE
// pictures: Picture (get and putref), GetImageBitsDC and SetImageBitsDC.
// Each returns 0 or an error code to record; ok is the member's result
// where a failure records no code.
#pragma once

#include "gv/platform/com.h"
#include "gv/typelib/gvpicture.h"
#include "image_core.h"

namespace gv::picture {

// A new picture of the image (the caller owns the reference), or null for
// an image without pixels.
IPictureDisp* pictureOf(ImageCore& core, long& code);
// Makes the image a copy of the picture's bitmap.
long takePicture(ImageCore& core, IPictureDisp* picture);
long copyImageToDC(ImageCore& core, LONG hdc, bool& ok);
long copyDCToImage(ImageCore& core, LONG hdc, bool& ok);

}  // namespace gv::picture

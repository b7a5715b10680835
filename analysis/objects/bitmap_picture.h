// hBitmapToPicture: an OLE picture that takes over a bitmap of the
// platform's GDI.
#pragma once

#include "gv/frame/common_members.h"
#include "gv/typelib/gvanalysis.h"

namespace gv::analysis::objects {

// A bitmap picture over the handle, owning it (the bitmap is deleted when
// the picture is released). The handle is not checked beforehand: a handle
// that is no bitmap gives a picture without size, and the picture deletes
// only bitmaps. Null with 409 when the picture cannot be made.
IPictureDisp* pictureOfBitmap(gv::frame::CommonState& common, LONG bitmap);

}  // namespace gv::analysis::objects

/*
 * Wraps a GDI bitmap handle in an OLE picture and reports a failed creation through the caller's
 * common state.
 */
#include "objects/bitmap_picture.h"

#include "gv/frame/errors.h"
#include "gv/platform/ole_picture.h"

namespace gv::analysis::objects {

IPictureDisp* pictureOfBitmap(gv::frame::CommonState& common, LONG bitmap) {
  PICTDESC description{};
  description.cbSizeofstruct = sizeof(PICTDESC);
  description.picType = PICTYPE_BITMAP;
  description.bmp.hbitmap = static_cast<HBITMAP>(bitmap);
  description.bmp.hpal = 0;
  IPictureDisp* picture = nullptr;
  const HRESULT hr = OleCreatePictureIndirect(&description, IID_IPictureDisp, 1, reinterpret_cast<void**>(&picture));
  if (FAILED(hr) || !picture) {
    // Running out of memory keeps its own code; other failures, a null picture despite success
    // among them, share the general one.
    common.recordError(hr == E_OUTOFMEMORY ? gv::frame::kCouldntAllocateMemory : gv::frame::kUnrecoverableError);
    return nullptr;
  }
  return picture;
}

}  // namespace gv::analysis::objects

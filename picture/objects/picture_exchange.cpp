// The image and the platform's device contexts and pictures. Pixels cross
// as device-independent bits: a bottom-up 24-bit DIB whose rows are the
// storage rows padded to four bytes.
#include "picture_exchange.h"

#include <cstring>
#include <vector>

#include "gv/frame/errors.h"
#include "gv/platform/ole_picture.h"

namespace gv::picture {
namespace {

// Moves pixels between an image and a device context, and wraps or unwraps OLE pictures by way of
// a temporary memory context. The two context copies do the pixel work: pictureOf selects a new
// bitmap into a memory context and calls copyImageToDC, while takePicture has the source select
// its bitmap into one and calls copyDCToImage. Both copies clear ok first and set it at the end,
// so a context without a bitmap gives code 0 with ok false.
BITMAPINFO dibHeader(int32_t width, int32_t height, std::size_t stride) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // A positive height declares the rows bottom-up, so DIB row r pairs with storageRow(r) and needs
  // no flip.
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  info.bmiHeader.biSizeImage = static_cast<DWORD>(stride * height);
  return info;
}

// Rounds three bytes per pixel up to a multiple of four: width 5 gives 15 bytes and a stride of
// 16, width 4 stays at 12.
std::size_t dibStride(int32_t width) { return (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4; }

// A memory context compatible with the desktop's, deleted with the scope.
class MemoryContext {
 public:
  // The desktop context serves only as a model and is released at once. If creation fails, get()
  // returns 0, which callers must test.
  MemoryContext() {
    const HDC desktop = GetDC(GetDesktopWindow());
    dc_ = CreateCompatibleDC(desktop);
    ReleaseDC(GetDesktopWindow(), desktop);
  }
  ~MemoryContext() {
    if (dc_) DeleteDC(dc_);
  }
  MemoryContext(const MemoryContext&) = delete;
  MemoryContext& operator=(const MemoryContext&) = delete;
  HDC get() const { return dc_; }

 private:
  HDC dc_ = 0;
};

}  // namespace

long copyImageToDC(ImageCore& core, LONG hdc, bool& ok) {
  ok = false;
  const HBITMAP bitmap = GetCurrentObject(hdc, OBJ_BITMAP);
  BITMAP bm{};
  if (!bitmap || !GetObject(bitmap, sizeof bm, &bm)) return 0;
  // Nothing is scaled or clipped: a bitmap of any other size is refused with code 0 and ok false.
  if (bm.bmWidth != core.width || bm.bmHeight != core.height) return 0;
  std::shared_ptr<const Pixels> picture;
  if (const long code = core.picture(picture)) return code;

  const std::size_t stride = dibStride(picture->width);
  const BITMAPINFO info = dibHeader(picture->width, picture->height, stride);
  const void* bits = picture->bgr.data();
  std::vector<uint8_t> padded;
  // Rows that already fill the stride are passed straight from the image's storage, which the
  // shared pointer keeps alive through the draw.
  if (stride != picture->rowBytes()) {
    // Storage rows are unpadded; a DIB's rows end on four-byte boundaries.
    padded.assign(stride * picture->height, 0);
    for (int32_t r = 0; r < picture->height; ++r)
      std::memcpy(padded.data() + r * stride, picture->storageRow(r), picture->rowBytes());
    bits = padded.data();
  }
  SetDIBitsToDevice(hdc, 0, 0, static_cast<DWORD>(picture->width), static_cast<DWORD>(picture->height), 0, 0, 0,
                    static_cast<UINT>(picture->height), bits, &info, DIB_RGB_COLORS);
  ok = true;
  return 0;
}

long copyDCToImage(ImageCore& core, LONG hdc, bool& ok) {
  ok = false;
  const HBITMAP bitmap = GetCurrentObject(hdc, OBJ_BITMAP);
  BITMAP bm{};
  if (!bitmap || !GetObject(bitmap, sizeof bm, &bm)) return 0;
  // Closing waits until the bitmap has been described, so a context without one leaves the image
  // untouched.
  core.close();
  if (!core.create(bm.bmWidth, bm.bmHeight)) return gv::frame::kCouldntAllocateMemory;
  Pixels& pixels = *core.pixels;
  if (bm.bmBitsPixel == 24) {
    // The bitmap's own rows, top row first, at the stride it reports.
    const std::size_t stride = static_cast<std::size_t>(bm.bmWidthBytes);
    std::vector<uint8_t> rows(stride * bm.bmHeight);
    GetBitmapBits(bitmap, static_cast<LONG>(rows.size()), rows.data());
    // GetBitmapBits delivers the top row first and storage starts at the bottom, so rows are
    // flipped: with height 3, row 0 lands in storage row 2.
    for (int32_t r = 0; r < pixels.height; ++r)
      std::memcpy(pixels.storageRow(pixels.height - 1 - r), rows.data() + r * stride, pixels.rowBytes());
  } else {
    // For other depths GetDIBits converts to 24 bits and returns rows bottom-up, so they are
    // copied in order without their padding.
    const std::size_t stride = dibStride(pixels.width);
    BITMAPINFO info = dibHeader(pixels.width, pixels.height, stride);
    std::vector<uint8_t> rows(stride * pixels.height);
    GetDIBits(hdc, bitmap, 0, static_cast<UINT>(pixels.height), rows.data(), &info, DIB_RGB_COLORS);
    for (int32_t r = 0; r < pixels.height; ++r)
      std::memcpy(pixels.storageRow(r), rows.data() + r * stride, pixels.rowBytes());
  }
  ok = true;
  return 0;
}

IPictureDisp* pictureOf(ImageCore& core, long& code) {
  code = 0;
  if (core.width < 1 || core.height < 1) return nullptr;
  MemoryContext memory;
  const HDC desktop = GetDC(GetDesktopWindow());
  const HBITMAP bitmap = CreateCompatibleBitmap(desktop, core.width, core.height);
  ReleaseDC(GetDesktopWindow(), desktop);
  if (!memory.get() || !bitmap) {
    if (bitmap) DeleteObject(bitmap);
    code = gv::frame::kCouldntAllocateMemory;
    return nullptr;
  }
  const HGDIOBJ previous = SelectObject(memory.get(), bitmap);
  bool ok = false;
  code = copyImageToDC(core, memory.get(), ok);
  // The bitmap must leave the context before it is deleted or handed over: DeleteObject refuses a
  // held bitmap, and only one context may hold it at a time.
  SelectObject(memory.get(), previous);
  if (code || !ok) {
    DeleteObject(bitmap);
    return nullptr;
  }
  PICTDESC desc{};
  desc.cbSizeofstruct = sizeof desc;
  desc.picType = PICTYPE_BITMAP;
  desc.bmp.hbitmap = bitmap;
  IPictureDisp* picture = nullptr;
  // The picture owns the bitmap from here on.
  if (FAILED(OleCreatePictureIndirect(&desc, IID_IPictureDisp, 1, reinterpret_cast<void**>(&picture)))) {
    // Ownership passes only on success, so a failed creation leaves the bitmap to be deleted here.
    DeleteObject(bitmap);
    return nullptr;
  }
  return picture;
}

long takePicture(ImageCore& core, IPictureDisp* source) {
  gv::platform::ComPtr<IPicture> picture;
  if (FAILED(source->QueryInterface(IID_IPicture, picture.putVoid())) || !picture)
    return gv::frame::kInterfaceNotSupported;
  SHORT type = PICTYPE_UNINITIALIZED;
  // A picture without a type has nothing to copy; the image keeps its content and no error is
  // reported.
  if (FAILED(picture->get_Type(&type)) || type == PICTYPE_UNINITIALIZED || type == PICTYPE_NONE) return 0;
  MemoryContext memory;
  // Receives the context the bitmap was taken from; 0 means none, and passing 0 back later just
  // deselects it.
  HDC previousDC = 0;
  if (!memory.get() || FAILED(picture->SelectPicture(memory.get(), &previousDC, nullptr)))
    return gv::frame::kInvalidParameterValue;
  bool ok = false;
  const long code = copyDCToImage(core, memory.get(), ok);
  // Back where it was (or out of any context).
  picture->SelectPicture(previousDC, nullptr, nullptr);
  return code;
}

}  // namespace gv::picture

// Pictures and device contexts: the image round-trips exactly through an
// OLE picture, through the bitmap of a memory context, and from bitmaps of
// other depths; every GDI object made on the way is released.
#include "gv/platform/ole_picture.h"
#include "image_test_support.h"

namespace gv::test {
namespace {

using gv::platform::liveGdiObjects;

// Sends pictures through GDI objects and back and compares the pixel lists at both ends. An image
// either wraps its pixels in an OLE picture or copies them to and from the bitmap selected into a
// memory context. Ownership differs: a picture deletes its own bitmap, while bitmaps and contexts
// made by a test are the test's to delete. A bitmap has to be selected out of its context before
// it is deleted, so the stock bitmap is kept for putting back.
class PictureTest : public ImageTest {
 protected:
  ComPtr<IgvImage> painted(LONG w, LONG h) {
    auto image = newImage();
    EXPECT_TRUE(create(image.get(), w, h));
    paint(image.get());
    return image;
  }
  // The caller deletes the context. It starts out with a 1 x 1 bitmap, so a bitmap of the wanted
  // size must be selected before pixels can be copied.
  static HDC memoryDC() { return CreateCompatibleDC(GetDC(GetDesktopWindow())); }
};

TEST_F(PictureTest, ImagesRoundTripThroughPictures) {
  // Counted before the first picture is made, so objects that existed earlier do not disturb the
  // comparison at the end.
  const long before = liveGdiObjects();
  // At 3 bytes a pixel, 7 wide needs padding (21 bytes to 24), 4 wide needs none (12 bytes), and 1
  // x 1 is the smallest image there is.
  for (auto [w, h] : {std::pair{7L, 5L}, {4L, 3L}, {1L, 1L}}) {
    auto image = painted(w, h);
    ComPtr<IPictureDisp> picture;
    ASSERT_EQ(image->get_Picture(picture.put()), S_OK);
    ASSERT_TRUE(picture) << w;
    ComPtr<IPicture> face = picture.as<IPicture>();
    ASSERT_TRUE(face);
    SHORT type = 0;
    face->get_Type(&type);
    EXPECT_EQ(type, PICTYPE_BITMAP);
    OLE_XSIZE_HIMETRIC himetric = 0;
    face->get_Width(&himetric);
    // An inch is 2540 units and 96 pixels, and adding 48 rounds to the nearest unit: for 7 pixels
    // (17780 + 48) / 96 gives 185.
    EXPECT_EQ(himetric, (w * 2540 + 48) / 96);

    auto copy = newImage();
    copy->put_dX(3.0);
    ASSERT_EQ(copy->putref_Picture(picture.get()), S_OK);
    EXPECT_EQ(lastError(copy.get()), 0);
    EXPECT_EQ(pixelsOf(copy.get()), pixelsOf(image.get()));
    double dx = 0;
    copy->get_dX(&dx);
    EXPECT_EQ(dx, 3.0) << "the georeference stays";
    HDC current = -1;
    face->get_CurDC(&current);
    EXPECT_EQ(current, 0) << "the picture is selected back out";
  }
  // The pictures and images of the loop have gone out of scope by now, so a difference means a
  // bitmap or context was left behind.
  EXPECT_EQ(liveGdiObjects(), before) << "pictures own and delete their bitmaps";
}

TEST_F(PictureTest, EmptyAndNullPictures) {
  auto image = newImage();
  ComPtr<IPictureDisp> picture;
  image->get_Picture(picture.put());
  EXPECT_FALSE(picture) << "an image of width 0 has no picture";
  image->putref_Picture(nullptr);
  EXPECT_EQ(lastError(image.get()), 2);

  ASSERT_TRUE(create(image.get(), 2, 2));
  IPictureDisp* uninitialised = nullptr;
  ASSERT_EQ(OleCreatePictureIndirect(nullptr, IID_IPictureDisp, 1, reinterpret_cast<void**>(&uninitialised)), S_OK);
  image->putref_Picture(uninitialised);
  // The test gives up its reference straight away; the image has to manage without the picture
  // from here on.
  uninitialised->Release();
  EXPECT_EQ(lastError(image.get()), 0);
  EXPECT_EQ(width(image.get()), 2) << "an uninitialised picture changes nothing";

  PICTDESC bad{};
  // The kind set below is a valid one, so the size field is what is being tried.
  bad.cbSizeofstruct = 19;
  bad.picType = PICTYPE_BITMAP;
  void* none = nullptr;
  EXPECT_EQ(OleCreatePictureIndirect(&bad, IID_IPictureDisp, 1, &none), E_INVALIDARG);
}

TEST_F(PictureTest, PicturePropertiesByName) {
  auto image = painted(3, 2);
  ComPtr<IPictureDisp> picture;
  image->get_Picture(picture.put());
  ASSERT_TRUE(picture);
  // The name is given in lower case, so the lookup must not depend on case. The id it yields is
  // then the one passed to Invoke, as a late-bound client would do.
  Bstr name("type");
  LPOLESTR names[] = {name.get()};
  DISPID id = 99;
  ASSERT_EQ(picture->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), S_OK);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  VARIANT result;
  VariantInit(&result);
  ASSERT_EQ(picture->Invoke(id, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(result.vt, VT_I2);
  EXPECT_EQ(result.iVal, PICTYPE_BITMAP);
}

TEST_F(PictureTest, DeviceContextsTakeOnlyBitmapsOfTheImagesSize) {
  auto image = painted(5, 4);
  const HDC dc = memoryDC();
  VARIANT_BOOL ok = -7;
  image->GetImageBitsDC(dc, &ok);
  EXPECT_EQ(ok, 0) << "a new context holds a 1 x 1 bitmap";
  // A bitmap of the wrong size is reported by the result flag alone and sets no error code.
  EXPECT_EQ(lastError(image.get()), 0);
  // The width is right and the height is one too many, so comparing widths alone would not be
  // enough.
  const HBITMAP wrong = CreateCompatibleBitmap(GetDC(0), 5, 5);
  const HGDIOBJ stock = SelectObject(dc, wrong);
  image->GetImageBitsDC(dc, &ok);
  EXPECT_EQ(ok, 0);

  const HBITMAP right = CreateCompatibleBitmap(GetDC(0), 5, 4);
  SelectObject(dc, right);
  image->GetImageBitsDC(dc, &ok);
  ASSERT_EQ(ok, 1);
  auto copy = newImage();
  // The copy was never given a size; it takes both size and pixels from the selected bitmap.
  copy->SetImageBitsDC(dc, &ok);
  ASSERT_EQ(ok, 1);
  EXPECT_EQ(pixelsOf(copy.get()), pixelsOf(image.get()));

  VARIANT_BOOL closed = 0;
  image->Close(&closed);
  image->GetImageBitsDC(dc, &ok);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(lastError(image.get()), 6) << "no pixels after Close";
  // Putting the stock bitmap back frees the last one selected, which could not be deleted while
  // the context held it.
  SelectObject(dc, stock);
  DeleteObject(wrong);
  DeleteObject(right);
  DeleteDC(dc);
}

TEST_F(PictureTest, BitmapsOfOtherDepthsBecomeImages) {
  // A 24-bit bitmap: rows top first, padded to even lengths (2 x 3 = 6 bytes).
  const uint8_t rows24[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C};
  // A 1-bit bitmap: black and white, one byte and one padding byte per row.
  const uint8_t rows1[] = {0x80, 0x00, 0x40, 0x00};
  struct Case {
    UINT bits;
    const uint8_t* data;
    std::vector<LONG> expected;  // top row first
  } cases[] = {
      {24, rows24, {0x010203, 0x040506, 0x070809, 0x0A0B0C}},
      {1, rows1, {0xFFFFFF, 0, 0, 0xFFFFFF}},
  };
  // Stored bytes run blue, green, red, so 01 02 03 reads as 0x010203. In the 1-bit rows the
  // highest bit is the left pixel: 0x80 is white then black, 0x40 black then white.
  for (const Case& c : cases) {
    const HBITMAP bitmap = CreateBitmap(2, 2, 1, c.bits, c.data);
    ASSERT_NE(bitmap, 0);
    const HDC dc = memoryDC();
    const HGDIOBJ stock = SelectObject(dc, bitmap);
    auto image = newImage();
    VARIANT_BOOL ok = 0;
    image->SetImageBitsDC(dc, &ok);
    ASSERT_EQ(ok, 1) << c.bits;
    EXPECT_EQ(pixelsOf(image.get()), c.expected) << c.bits;
    SelectObject(dc, stock);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
}

}  // namespace
}  // namespace gv::test

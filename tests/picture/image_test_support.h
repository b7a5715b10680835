// Shared set-up of the image tests: a throwaway registry holding
// libgvpicture, a temporary directory, images made by programmatic
// identifier as a client makes them, and small helpers over the members.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "codecs/pixels.h"
#include "gv/typelib/gvpicture.h"
#include "test_objects.h"
#include "test_support.h"

namespace gv::test {

using gv::platform::Bstr;
using gv::platform::ComPtr;

class ImageTest : public ::testing::Test {
 protected:
  static ComPtr<IgvImage> newImage() {
    ComPtr<IgvImage> image;
    EXPECT_EQ(gv::platform::createInstance("Gvpicture.gvImage", image), S_OK);
    return image;
  }
  static bool create(IgvImage* image, LONG width, LONG height) {
    VARIANT_BOOL ok = -7;
    EXPECT_EQ(image->CreateNew(width, height, &ok), S_OK);
    return succeeded(ok);
  }
  static bool open(IgvImage* image, const std::string& path, gvImageType type = gvUSE_FILE_EXTENSION,
                   bool inRam = true, IgvCallback* cBack = nullptr) {
    Bstr name(path);
    VARIANT_BOOL ok = -7;
    EXPECT_EQ(image->Open(name.get(), type, inRam ? -1 : 0, cBack, &ok), S_OK);
    return succeeded(ok);
  }
  static bool save(IgvImage* image, const std::string& path, bool world = false,
                   gvImageType type = gvUSE_FILE_EXTENSION, IgvCallback* cBack = nullptr) {
    Bstr name(path);
    VARIANT_BOOL ok = -7;
    EXPECT_EQ(image->Save(name.get(), world ? -1 : 0, type, cBack, &ok), S_OK);
    return succeeded(ok);
  }
  static bool close(IgvImage* image) {
    VARIANT_BOOL ok = -7;
    image->Close(&ok);
    return ok == 1;
  }
  static LONG value(IgvImage* image, LONG row, LONG col) {
    LONG v = -12345;
    EXPECT_EQ(image->get_Value(row, col, &v), S_OK);
    return v;
  }
  static void put(IgvImage* image, LONG row, LONG col, LONG color) {
    EXPECT_EQ(image->put_Value(row, col, color), S_OK);
  }
  static LONG width(IgvImage* image) {
    LONG v = -1;
    image->get_Width(&v);
    return v;
  }
  static LONG height(IgvImage* image) {
    LONG v = -1;
    image->get_Height(&v);
    return v;
  }
  static std::string filename(IgvImage* image) {
    Bstr name;
    image->get_Filename(name.out());
    return name.utf8();
  }
  // Every pixel, row by row from the top, as OLE_COLORs.
  static std::vector<LONG> pixelsOf(IgvImage* image) {
    std::vector<LONG> out;
    const LONG w = width(image), h = height(image);
    for (LONG r = 0; r < h; ++r)
      for (LONG c = 0; c < w; ++c) out.push_back(value(image, r, c));
    return out;
  }
  // A width x height test picture whose pixels all differ in every channel
  // often enough to show swapped rows, columns or channels.
  static LONG patternColor(LONG row, LONG col) {
    const LONG red = (col * 37 + row * 11) & 0xFF, green = (row * 53 + 7) & 0xFF, blue = (col * row * 5 + 3) & 0xFF;
    return blue << 16 | green << 8 | red;
  }
  static void paint(IgvImage* image) {
    const LONG w = width(image), h = height(image);
    for (LONG r = 0; r < h; ++r)
      for (LONG c = 0; c < w; ++c) put(image, r, c, patternColor(r, c));
  }

  ScopedRegistry registry_{{GV_PICTURE_LIBRARY}};
  TempDir dir_;
};

// The pixels of a storage-layout picture, row by row from the top, as
// OLE_COLORs (for the codec tests).
inline std::vector<LONG> colorsOf(const gv::picture::Pixels& p) {
  std::vector<LONG> out;
  for (int32_t r = p.height - 1; r >= 0; --r)
    for (int32_t c = 0; c < p.width; ++c) out.push_back(static_cast<LONG>(gv::picture::colorOf(p.storageRow(r) + 3 * c)));
  return out;
}

inline std::string dataFile(const std::string& name) { return std::string(GV_TEST_DATA_DIR) + "/picture/" + name; }

}  // namespace gv::test

// BMP headers and compressions beyond the plain 40-byte form, and GIF
// frames that do not match their screen, opened through gvImage.
#include "bad_input_test.h"
#include "gv/typelib/gvpicture.h"

namespace gv::test {
namespace {

using gv::platform::Bstr;

struct Pixel {
  LONG row, column;
  LONG color;  // OLE_COLOR: red in the low byte
};

struct ImageCase {
  const char* fixture;
  long code;  // 0: it opens
  LONG width = 0, height = 0;
  std::vector<Pixel> pixels = {};
  bool diskBased = false;  // opened with InRam false
};
void PrintTo(const ImageCase& c, std::ostream* out) { *out << c.fixture; }

// tiny.bmp: 3 x 2, bottom row first in the file; pixel (row, column) of
// the interface from the top.
const std::vector<Pixel> kTinyPixels = {{0, 0, 0x011907}, {1, 0, 0x000507}, {1, 2, 0x140543}};

const ImageCase kImageCases[] = {
    {"tiny.bmp", 0, 3, 2, kTinyPixels},
    {"tiny.bmp", 0, 3, 2, kTinyPixels, true},
    // Longer info headers (108 and 124 bytes, as ImageMagick writes).
    {"v4-header.bmp", 0, 3, 2, kTinyPixels},
    {"v5-header.bmp", 0, 3, 2, kTinyPixels},
    {"v5-header.bmp", 0, 3, 2, kTinyPixels, true},
    // 32-bit bit fields: a layout this reader does not unpack (15, as any
    // compression it does not decode).
    {"v5-bitfields-32.bmp", 15},
    // Run-length encoded rows, into memory; disk-based access cannot find their rows.
    {"rle8.bmp", 0, 3, 2, {{0, 0, 0xFF0000}, {0, 1, 0x0000FF}, {1, 0, 0x00FF00}, {1, 2, 0x00FF00}}},
    {"rle8.bmp", 15, 0, 0, {}, true},
    {"rle4.bmp", 0, 3, 2, {{1, 0, 0x00FF00}, {1, 1, 0xFF0000}, {0, 0, 0x090909}, {0, 1, 0x0000FF}}},
    // Runs and jumps beyond the row and the picture stop at its edges.
    {"rle8-overrun.bmp", 0, 3, 2},
    {"rle8-truncated.bmp", 0, 3, 2},
    {"rle8-top-down.bmp", 15},
    {"huge-dimensions.bmp", 12},
    {"data-offset-beyond-file.bmp", 12},
    {"indexed-without-palette.bmp", 12},
    // The image descriptor's size wins over the logical screen's.
    {"frame-larger-than-screen.gif", 0, 3, 2},
    // 65535 x 65535 pixels from 10 bytes of data.
    {"frame-huge.gif", 12},
    // An image without data: the pixels no code reaches are black.
    {"frame-no-data.gif", 0, 4, 4, {{0, 0, 0}, {3, 3, 0}}},
};

class ImageCases : public BadInputTest<ImageCase> {};

TEST_P(ImageCases, OpenGivesItsCodeOrItsPixels) {
  const ImageCase& c = GetParam();
  const std::string path = copy(std::string("image/") + c.fixture, c.fixture);
  auto image = make<IgvImage>("Gvpicture.gvImage");
  VARIANT_BOOL ok = -7;
  ASSERT_EQ(image->Open(Bstr(path).get(), gvUSE_FILE_EXTENSION, c.diskBased ? 0 : -1, nullptr, &ok), S_OK);
  const bool opened = succeeded(ok);
  EXPECT_EQ(lastError(image.get()), c.code);
  LONG width = -1, height = -1;
  image->get_Width(&width);
  image->get_Height(&height);
  if (c.code != 0) {
    EXPECT_FALSE(opened);
    EXPECT_EQ(width, 0) << "a failed open is no empty picture";
    EXPECT_EQ(height, 0);
    const std::string out = existingOutput("out.bmp");
    ok = -7;
    image->Save(Bstr(out).get(), 0, gvUSE_FILE_EXTENSION, nullptr, &ok);
    EXPECT_FALSE(succeeded(ok));
    return;
  }
  ASSERT_TRUE(opened);
  EXPECT_EQ(width, c.width);
  EXPECT_EQ(height, c.height);
  for (const Pixel& p : c.pixels) {
    LONG color = -1;
    image->get_Value(p.row, p.column, &color);
    EXPECT_EQ(color, p.color) << p.row << "," << p.column;
  }
  EXPECT_EQ(lastError(image.get()), 0);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ImageCases, ::testing::ValuesIn(kImageCases), [](const auto& info) {
  return caseName(info.param.fixture) + (info.param.diskBased ? "_disk_based" : "");
});

}  // namespace
}  // namespace gv::test

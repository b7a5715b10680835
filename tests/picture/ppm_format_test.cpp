// The PPM reader and writer: the bytes written, headers as other tools
// write them, and short or lying files.
#include "codecs/codecs.h"
#include "image_test_support.h"

namespace gv::test {
namespace {

using gv::picture::Pixels;

// Each test gets its own dir_, so files written under the same short name in different tests do
// not meet.
class PpmTest : public ::testing::Test {
 protected:
  TempDir dir_;
};

TEST_F(PpmTest, TwoByOneBytes) {
  Pixels p;
  ASSERT_TRUE(gv::picture::makePixels(p, 2, 1, 0));
  // A colour is an integer with red in its lowest byte, so 255 is stored as FF 00 00 and 0x030201
  // as 01 02 03.
  gv::picture::setColor(p.storageRow(0), 255);           // pure red
  gv::picture::setColor(p.storageRow(0) + 3, 0x030201);  // red 1, green 2, blue 3
  ASSERT_EQ(gv::picture::writePpm(dir_.file("two.ppm"), p), 0);
  // The length is given because the pixel data holds a zero byte that would end a C string. The 46
  // bytes are 3 for the magic line, 29 for the comment line, 8 for the size line and 6 for two
  // pixels.
  EXPECT_EQ(readFile(dir_.file("two.ppm")),
            std::string("P6\n# PPM Created By gvImage.dll\n2 1 255\n\xFF\x00\x00\x01\x02\x03", 46));
  Pixels back;
  ASSERT_EQ(gv::picture::readPpm(dir_.file("two.ppm"), back), 0);
  EXPECT_EQ(colorsOf(back), (std::vector<LONG>{255, 0x030201}));
}

TEST_F(PpmTest, HeadersReadByTheirGrammar) {
  const std::string pixels("\x01\x02\x03\x04\x05\x06", 6);  // 1 x 2: top pixel first
  struct Case {
    const char* what;
    std::string header;
  };
  // Exactly one whitespace byte separates the maximum value from the pixels. In the last case that
  // byte is a carriage return, and the 01 after it must already count as red.
  const Case cases[] = {
      {"no comment", "P6\n1 2\n255\n"},
      {"one line", "P6 1 2 255\n"},
      {"comments anywhere", "P6\n# a\n1 # b\n# c\n2\n255\n"},
      {"carriage returns", "P6\r\n1 2\r\n255\r"},
  };
  for (const Case& c : cases) {
    writeFile(dir_.file("h.ppm"), c.header + pixels);
    Pixels p;
    ASSERT_EQ(gv::picture::readPpm(dir_.file("h.ppm"), p), 0) << c.what;
    EXPECT_EQ(colorsOf(p), (std::vector<LONG>{0x030201, 0x060504})) << c.what;
  }
  // Other maximum values are scaled; above 255 samples take two bytes.
  writeFile(dir_.file("m.ppm"), std::string("P6 1 1 15\n\x0F\x00\x07", 13));
  Pixels p;
  ASSERT_EQ(gv::picture::readPpm(dir_.file("m.ppm"), p), 0);
  // With a maximum of 15, sample 7 becomes 7 * 255 / 15 = 119, or 0x77, and lands in the blue
  // byte; 15 becomes 255.
  EXPECT_EQ(colorsOf(p), std::vector<LONG>{0x7700FF});
  writeFile(dir_.file("w.ppm"), std::string("P6 1 1 65535\n\xFF\xFF\x00\x00\x80\x80", 19));
  ASSERT_EQ(gv::picture::readPpm(dir_.file("w.ppm"), p), 0);
  // Two-byte samples come high byte first, and 0x8080 of 65535 scales to exactly 128, or 0x80.
  EXPECT_EQ(colorsOf(p), std::vector<LONG>{0x8000FF});
}

TEST_F(PpmTest, ShortAndLyingFilesFail) {
  // The huge size has three bytes of data behind it, so the claimed dimensions cannot be taken at
  // their word. 65536 is one above the largest maximum value that is accepted.
  for (const std::string& bad :
       {std::string(), std::string("P6\n"), std::string("P3\n1 1 255\n\x01\x02\x03"), std::string("P6 1 1 255\n\x01\x02"),
        std::string("P6 0 1 255\n"), std::string("P6 -1 1 255\n\x01\x02\x03"), std::string("P6 1 1 0\n\x01\x02\x03"),
        std::string("P6 99999 99999 255\n\x01\x02\x03"), std::string("P6 1 1 255"), std::string("P6 1 1 65536\n\x01")}) {
    writeFile(dir_.file("bad.ppm"), bad);
    Pixels p;
    EXPECT_EQ(gv::picture::readPpm(dir_.file("bad.ppm"), p), 12) << bad;
  }
}

TEST_F(PpmTest, FilesOfOtherWritersRead) {
  Pixels p;
  ASSERT_EQ(gv::picture::readPpm(dataFile("crimson.pnm"), p), 0) << "GIMP, with a comment line";
  EXPECT_EQ(p.width, 32);
  ASSERT_EQ(gv::picture::readPpm(dataFile("teapot.ppm"), p), 0) << "no comment line";
  EXPECT_EQ(p.width, 256);
  // Rows are stored bottom up, so the top row of this picture is storage row 255.
  EXPECT_EQ(gv::picture::colorOf(p.storageRow(255)), 0xC05C13u) << "top-left pixel 13 5C C0";
}

}  // namespace
}  // namespace gv::test

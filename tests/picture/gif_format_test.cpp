// The GIF reader and writer: files of other writers, the header bytes and
// palette written, transparency, interlace, and damaged data.
#include <set>

#include "codecs/codecs.h"
#include "codecs/wu_quantizer.h"
#include "image_test_support.h"

namespace gv::test {
namespace {

using gv::picture::Pixels;

// A picture from top-down OLE_COLORs.
Pixels pictureOf(int32_t width, int32_t height, const std::vector<LONG>& colors) {
  Pixels p;
  gv::picture::makePixels(p, width, height, 0);
  // Storage rows run from the bottom up, so the row is mirrored. In a 3 x 2 picture, colour 4 goes
  // to storage row 2 - 1 - 4 / 3 = 0, column 1, byte 3. The list must hold at least width * height
  // colours.
  for (int32_t i = 0; i < width * height; ++i)
    gv::picture::setColor(p.storageRow(height - 1 - i / width) + 3 * (i % width), static_cast<uint32_t>(colors[i]));
  return p;
}

// giflib's .rgb files: the decoded pixels, top row first, red, green, blue.
std::vector<LONG> rgbFile(const std::string& path) {
  const std::string b = readFile(path);
  std::vector<LONG> out;
  // Red goes in the low byte, the same form colorsOf gives. The uint8_t casts keep bytes from 0x80
  // up from spreading their sign into the other channels. An incomplete triple at the end is
  // dropped, and an empty file gives an empty list.
  for (std::size_t i = 0; i + 2 < b.size(); i += 3)
    out.push_back(static_cast<uint8_t>(b[i]) | static_cast<uint8_t>(b[i + 1]) << 8 | static_cast<uint8_t>(b[i + 2]) << 16);
  return out;
}

class GifTest : public ::testing::Test {
 protected:
  TempDir dir_;
};

TEST_F(GifTest, GiflibPicturesDecodeToTheirReferencePixels) {
  for (const char* name : {"gifgrid", "treescap", "treescap-interlaced", "x-trans"}) {
    SCOPED_TRACE(name);
    Pixels p;
    std::optional<uint32_t> transparent;
    ASSERT_EQ(gv::picture::readGif(dataFile(std::string(name) + ".gif"), p, transparent), 0);
    EXPECT_EQ(colorsOf(p), rgbFile(dataFile(std::string(name) + ".rgb")));
    // Only x-trans may report a transparent colour. The optional is declared inside the loop, so
    // no value is left over from the file before.
    EXPECT_EQ(transparent.has_value(), std::string(name) == "x-trans");
  }
}

TEST_F(GifTest, WrittenBytesAndPaletteOfOneColour) {
  const Pixels p = pictureOf(3, 2, std::vector<LONG>(6, 0x123456));
  const std::string path = dir_.file("one.gif");
  ASSERT_EQ(gv::picture::writeGif(path, p), 0);
  const std::string b = readFile(path);
  EXPECT_EQ(b.substr(0, 13), std::string("GIF89a\x03\x00\x02\x00\xF7\x00\x00", 13));
  // 0x123456 has red in its low byte, so red 56 is written first and blue 12 last.
  EXPECT_EQ(b.substr(13, 3), "\x56\x34\x12") << "the colour, red first";
  // 3 + 765 bytes make 256 entries of three, so the palette ends at 13 + 768 = 781. The offsets in
  // the other tests rest on that fixed size.
  EXPECT_EQ(b.substr(16, 765), std::string(765, '\0')) << "every other entry black";
  EXPECT_EQ(b.substr(781, 8), std::string("\x21\xF9\x04\x00\x00\x00\x00\x00", 8));
  // The last byte, at 800, is copied from the file itself, so the check fixes the 11 bytes before
  // it and leaves the length of the first data block open.
  EXPECT_EQ(b.substr(789, 12), std::string("\x2C\x00\x00\x00\x00\x03\x00\x02\x00\x07\x08", 11) + b[800]);
  EXPECT_EQ(b.back(), '\x3B');
  Pixels back;
  std::optional<uint32_t> transparent;
  ASSERT_EQ(gv::picture::readGif(path, back, transparent), 0);
  EXPECT_EQ(colorsOf(back), std::vector<LONG>(6, 0x123456));
  EXPECT_FALSE(transparent) << "no transparency is written";
}

TEST_F(GifTest, ManyColoursBecomeTheMeansOfTheirBoxes) {
  std::vector<LONG> colors;
  // The product wraps as unsigned. Because the multiplier is odd, different i below 2^24 give
  // different low 24 bits, so all 4096 pixels differ in colour and far exceed a palette of 256.
  for (int i = 0; i < 64 * 64; ++i) colors.push_back((i * 2654435761u) & 0xFFFFFF);
  const Pixels p = pictureOf(64, 64, colors);
  const std::string path = dir_.file("many.gif");
  ASSERT_EQ(gv::picture::writeGif(path, p), 0);
  Pixels back;
  std::optional<uint32_t> transparent;
  ASSERT_EQ(gv::picture::readGif(path, back, transparent), 0);
  // Quantizes the same picture a second time to learn which colours to expect. This relies on the
  // quantizer giving the same result for the same pixels.
  const gv::picture::WuQuantizer wu(p);
  EXPECT_EQ(wu.colorCount(), 256);
  std::set<LONG> distinct;
  for (int32_t r = 0; r < p.height; ++r)
    for (int32_t c = 0; c < p.width; ++c) {
      const auto& entry = wu.palette()[wu.indexOf(p.storageRow(r) + 3 * c)];
      // The decoded pixel must equal the palette entry chosen for the source pixel, not the source
      // colour, since most colours cannot survive exactly.
      ASSERT_EQ(gv::picture::colorOf(back.storageRow(r) + 3 * c), gv::picture::colorOf(entry.data()));
      distinct.insert(gv::picture::colorOf(entry.data()));
    }
  // Without this the comparison above would also pass if nearly every pixel fell into a few
  // entries.
  EXPECT_GT(distinct.size(), 200u);
}

TEST_F(GifTest, RedStaysRed) {
  // 255 is pure red and 0xFF0000 pure blue, so swapping the channels anywhere on the way would
  // exchange the two pixels.
  const Pixels p = pictureOf(2, 1, {255, 0xFF0000});
  ASSERT_EQ(gv::picture::writeGif(dir_.file("rb.gif"), p), 0);
  Pixels back;
  std::optional<uint32_t> transparent;
  ASSERT_EQ(gv::picture::readGif(dir_.file("rb.gif"), back, transparent), 0);
  EXPECT_EQ(colorsOf(back), (std::vector<LONG>{255, 0xFF0000}));
}

TEST_F(GifTest, TransparencyFromTheGraphicControlExtension) {
  const Pixels p = pictureOf(4, 1, {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF});
  const std::string path = dir_.file("t.gif");
  ASSERT_EQ(gv::picture::writeGif(path, p), 0);
  std::string b = readFile(path);
  // Entry 3 starts 3 * 3 = 9 bytes into the palette. It is read from the file because the order
  // the quantizer gives the four colours is not assumed.
  const std::string entry3 = b.substr(13 + 9, 3);
  // The index is set to 3 in both rounds and only the flag bit changes, which shows that an index
  // without its flag declares nothing.
  for (bool declared : {false, true}) {
    b[781 + 3] = declared ? 1 : 0;  // packed byte, bit 0
    b[781 + 6] = 3;                 // transparent index
    writeFile(path, b);
    Pixels back;
    std::optional<uint32_t> transparent;
    ASSERT_EQ(gv::picture::readGif(path, back, transparent), 0);
    ASSERT_EQ(transparent.has_value(), declared);
    if (declared) {
      // The file holds red, green, blue, while the expected value has blue in the high byte, so
      // the bytes are put together in reverse.
      const uint32_t expected = static_cast<uint8_t>(entry3[2]) << 16 | static_cast<uint8_t>(entry3[1]) << 8 |
                                static_cast<uint8_t>(entry3[0]);
      EXPECT_EQ(*transparent, expected) << "palette entry 3";
    }
  }
}

TEST_F(GifTest, TheImageDescriptorSetsTheSizeNotTheScreen) {
  const Pixels p = pictureOf(2, 2, {1, 2, 3, 4});
  const std::string path = dir_.file("s.gif");
  ASSERT_EQ(gv::picture::writeGif(path, p), 0);
  std::string b = readFile(path);
  // Only the low bytes are changed; the high bytes at 7 and 9 are already zero for a picture of 2
  // x 2.
  b[6] = 50;  // logical screen 50 x 40
  b[8] = 40;
  writeFile(path, b);
  Pixels back;
  std::optional<uint32_t> transparent;
  ASSERT_EQ(gv::picture::readGif(path, back, transparent), 0);
  EXPECT_EQ(back.width, 2);
  EXPECT_EQ(back.height, 2);
}

TEST_F(GifTest, DamagedFilesFailOrStopAtTheirData) {
  const Pixels p = pictureOf(20, 20, std::vector<LONG>(400, 0x336699));
  const std::string path = dir_.file("d.gif");
  ASSERT_EQ(gv::picture::writeGif(path, p), 0);
  const std::string good = readFile(path);
  Pixels back;
  std::optional<uint32_t> transparent;
  // The cut at 789 ends just before the image descriptor. The last case keeps bytes up to 798 and
  // replaces the code size at 799, normally 8, with 12.
  for (const std::string& bad : {std::string(), std::string("GIF89a"), std::string("JFIF") + good.substr(4),
                                 good.substr(0, 789), good.substr(0, 790 + 9) + "\x0C" + good.substr(800)}) {
    writeFile(path, bad);
    EXPECT_EQ(gv::picture::readGif(path, back, transparent), 12) << bad.size();
  }
  // Data cut short, or codes beyond the table: the picture is what decoded.
  std::string cut = good.substr(0, 805);
  writeFile(path, cut);
  EXPECT_EQ(gv::picture::readGif(path, back, transparent), 0);
  std::string garbage = good.substr(0, 801) + "\x10" + std::string(16, '\xFF') + "\x00\x3B";
  writeFile(path, garbage);
  EXPECT_EQ(gv::picture::readGif(path, back, transparent), 0);
  // Only success and the declared width are required; which pixels the damaged codes yield is left
  // open.
  EXPECT_EQ(back.width, 20);
}

TEST_F(GifTest, APictureLargerThanItsDataCanFillIsRefused) {
  // 1000 x 1000 pixels from 100 bytes of codes, which can stand for 273100
  // pixels at the most: refused before its pixels are allocated (a bound six
  // times too loose let a 33 KB file allocate 1.5 GB).
  Pixels back;
  std::optional<uint32_t> transparent;
  // A 12-bit code can stand for about 4096 pixels at most, or 2731 per byte rounded up, which
  // gives the 273100 for 100 bytes.
  EXPECT_EQ(gv::picture::readGif(dataFile("gif-more-pixels-than-data.gif"), back, transparent), 12);
  // One colour compresses best; such a picture is still read whole.
  const Pixels flat = pictureOf(2000, 1000, std::vector<LONG>(2000 * 1000, 0x336699));
  const std::string path = dir_.file("flat.gif");
  ASSERT_EQ(gv::picture::writeGif(path, flat), 0);
  // Guards the other side of the limit: two million pixels in very few bytes must not be mistaken
  // for a picture its data cannot fill.
  ASSERT_EQ(gv::picture::readGif(path, back, transparent), 0);
  EXPECT_EQ(colorsOf(back), colorsOf(flat));
}

TEST_F(GifTest, PicturesBeyondSixteenBitSizesAreNotWritten) {
  Pixels p;
  // One more than 65535, the largest width a two-byte field holds; stored there, 65536 would
  // become 0.
  ASSERT_TRUE(gv::picture::makePixels(p, 65536, 1));
  EXPECT_EQ(gv::picture::writeGif(dir_.file("wide.gif"), p), 14);
  // The refusal must leave no bytes behind at the path.
  EXPECT_EQ(readFile(dir_.file("wide.gif")), "");
}

}  // namespace
}  // namespace gv::test

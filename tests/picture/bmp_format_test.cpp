// The BMP reader and writer: layouts of every depth, headers as other tools
// write them, the disk-based cache, and files that lie about themselves.
#include <cstring>

#include "codecs/bmp_disk.h"
#include "codecs/codecs.h"
#include "image_test_support.h"

namespace gv::test {
namespace {

using gv::picture::DiskBitmap;
using gv::picture::Pixels;

// Writes the low 16 bits of v, low byte first, over bytes already in the string. It never grows s,
// so s must reach at least at + 2 bytes.
void putU16(std::string& s, std::size_t at, uint32_t v) {
  s[at] = static_cast<char>(v);
  s[at + 1] = static_cast<char>(v >> 8);
}
// putU16 drops everything above bit 15, so v can go in whole for the low half. 0xFF0000 comes out
// as 00 00 FF 00.
void putU32(std::string& s, std::size_t at, uint32_t v) {
  putU16(s, at, v);
  putU16(s, at + 2, v >> 16);
}

// A BMP file: headers of headerSize bytes, a palette of BGR0 entries, then
// rows (each already padded by the caller) at the data offset.
struct BmpFile {
  int32_t width = 1, height = 1;
  uint16_t bits = 24;
  uint32_t headerSize = 40, compression = 0;
  std::vector<uint32_t> palette;  // 0x00RRGGBB
  std::string rows;
  int64_t dataOffset = -1;  // -1: right after the palette
  // The fields are taken as they stand and not checked against each other, which lets a test
  // describe a file whose header contradicts its contents. Bytes with no field here stay zero, so
  // the header gives no palette count and a reader has to get it from the data offset.
  std::string bytes() const {
    const uint32_t offset =
        dataOffset >= 0 ? static_cast<uint32_t>(dataOffset) : 14 + headerSize + 4 * static_cast<uint32_t>(palette.size());
    // Sized for the full headers and palette even when dataOffset is smaller, because the writes
    // below index into s. With dataOffset 30 the string starts at 54 bytes, so the field at 30
    // still has room.
    std::string s(std::max<std::size_t>(offset, 14 + headerSize + 4 * palette.size()), '\0');
    s[0] = 'B';
    s[1] = 'M';
    putU32(s, 2, static_cast<uint32_t>(offset + rows.size()));
    putU32(s, 10, offset);
    putU32(s, 14, headerSize);
    putU32(s, 18, static_cast<uint32_t>(width));
    putU32(s, 22, static_cast<uint32_t>(height));
    putU16(s, 26, 1);
    putU16(s, 28, bits);
    putU32(s, 30, compression);
    // An entry 0x00RRGGBB written low byte first lands as blue, green, red, zero.
    for (std::size_t i = 0; i < palette.size(); ++i) putU32(s, 14 + headerSize + 4 * i, palette[i]);
    // Cuts off whatever lies beyond a small dataOffset, so that the rows begin exactly at the
    // offset the header states. It never lengthens s, which is at least offset bytes long already.
    s.resize(offset);
    return s + rows;
  }
};

// GoogleTest builds a new fixture for each test, so file names need to be distinct only within one
// test, and some tests overwrite a name on purpose.
class BmpTest : public ::testing::Test {
 protected:
  // Returns the path so that the call can stand directly as the argument of readBmp. A later
  // disk.open of the same name then sees the same bytes.
  std::string write(const std::string& name, const std::string& bytes) {
    const std::string path = dir_.file(name);
    writeFile(path, bytes);
    return path;
  }
  TempDir dir_;
};

TEST_F(BmpTest, OneByOneIs58Bytes) {
  Pixels p;
  ASSERT_TRUE(gv::picture::makePixels(p, 1, 1, 0));
  gv::picture::setColor(p.bgr.data(), 0x112233);
  const std::string path = dir_.file("one.bmp");
  ASSERT_EQ(gv::picture::writeBmp(path, p), 0);
  const std::string b = readFile(path);
  // 14 + 40 bytes of headers, then one row of 3 bytes padded to 4.
  ASSERT_EQ(b.size(), 58u);
  EXPECT_EQ(b.substr(0, 2), "BM");
  // Only the low byte of the size field is compared, which is enough for 58.
  EXPECT_EQ(static_cast<uint8_t>(b[2]), 58);
  EXPECT_EQ(static_cast<uint8_t>(b[34]), 4) << "image size field";
  EXPECT_EQ(b.substr(54), std::string("\x11\x22\x33\x00", 4)) << "blue, green, red, one padding byte";
}

TEST_F(BmpTest, FourBitOddWidthRowsAndPaletteFromTheDataOffset) {
  BmpFile f;
  f.width = 3;
  f.height = 1;
  f.bits = 4;
  f.palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  // Pixels 1, 2, 3: two pixel bytes and two padding bytes; the third pixel
  // is the high nibble of the second byte.
  f.rows = std::string("\x12\x3F\x00\x00", 4);
  Pixels p;
  ASSERT_EQ(gv::picture::readBmp(write("four.bmp", f.bytes()), p), 0);
  // The palette above has red in the high byte, while colorsOf gives red in the low byte, so entry
  // 1, 0xFF0000, is expected as 0x0000FF.
  EXPECT_EQ(colorsOf(p), (std::vector<LONG>{0x0000FF, 0x00FF00, 0xFF0000}));

  // An 8-bit file with room for two entries before its data has two: an
  // index beyond them reads black.
  BmpFile e;
  // The height stays at its default of 1. The data offset is 54 + 2 * 4 = 62, and that gap is what
  // limits the palette to two entries; index 7 in the row lies past it.
  e.width = 3;
  e.bits = 8;
  e.palette = {0x102030, 0x405060};
  e.rows = std::string("\x01\x00\x07\x00", 4);
  ASSERT_EQ(gv::picture::readBmp(write("two.bmp", e.bytes()), p), 0);
  EXPECT_EQ(colorsOf(p), (std::vector<LONG>{0x605040, 0x302010, 0}));
  // Entries 0 and 1 keep their values and the rest are filled, so the same index 7 now finds a
  // colour.
  e.palette.resize(256, 0xABCDEF);
  ASSERT_EQ(gv::picture::readBmp(write("full.bmp", e.bytes()), p), 0);
  EXPECT_EQ(colorsOf(p)[2], 0xEFCDAB) << "54 + 1024: all 256 entries";
}

TEST_F(BmpTest, LongInfoHeadersPlaceThePaletteAfterThemselves) {
  // The palette starts at 14 + 108 = 122 or 14 + 124 = 138. A reader that assumed 54 would take
  // zero header bytes for entry 1 and lose the white pixel.
  for (uint32_t headerSize : {108u, 124u}) {
    BmpFile f;
    f.headerSize = headerSize;
    f.width = 2;
    f.bits = 1;
    f.palette = {0x000000, 0xFFFFFF};
    f.rows = std::string("\x40\x00\x00\x00", 4);  // 0, 1
    Pixels p;
    ASSERT_EQ(gv::picture::readBmp(write("v.bmp", f.bytes()), p), 0) << headerSize;
    EXPECT_EQ(colorsOf(p), (std::vector<LONG>{0, 0xFFFFFF})) << headerSize;
  }
}

TEST_F(BmpTest, SixteenBitsFailInMemoryAndReadWhiteOnDisk) {
  BmpFile f;
  f.width = 2;
  f.height = 2;
  f.bits = 16;
  // Two pixels of two bytes make a row of 4, so two rows fill 8 bytes without padding.
  f.rows = std::string(8, '\x01');
  const std::string path = write("sixteen.bmp", f.bytes());
  Pixels p;
  EXPECT_EQ(gv::picture::readBmp(path, p), 12);
  DiskBitmap disk;
  ASSERT_EQ(disk.open(path), 0);
  EXPECT_EQ(disk.pixel(0, 0), 0xFFFFFFu);
  EXPECT_EQ(disk.pixel(1, 1), 0xFFFFFFu);
  EXPECT_EQ(disk.writePixel(0, 0, 0), DiskBitmap::WriteResult::notWritableDepth);
  EXPECT_EQ(readFile(path), f.bytes()) << "a refused write changes nothing";
}

TEST_F(BmpTest, DiskCacheRefillsOnlyWhenARowLeavesIt) {
  Pixels p;
  ASSERT_TRUE(gv::picture::makePixels(p, 3, 9, 0));
  // Marks each row with its number in the first byte, blue, which pixel() returns in bits 16 to
  // 23; hence the shift by 16 below.
  for (int32_t r = 0; r < 9; ++r) p.storageRow(r)[0] = static_cast<uint8_t>(r);
  const std::string path = dir_.file("tall.bmp");
  ASSERT_EQ(gv::picture::writeBmp(path, p), 0);
  DiskBitmap disk;
  ASSERT_EQ(disk.open(path), 0);
  EXPECT_EQ(disk.cacheFills(), 1) << "rows 0, 1, 2 at open";
  // Top to bottom: storage rows 8 down to 0.
  for (int32_t r = 8; r >= 0; --r) EXPECT_EQ(disk.pixel(r, 0) >> 16, static_cast<uint32_t>(r));
  // Rows 8, 6, 4, 2 and 0 each leave the cache (7-8, 5-7, 3-5, 1-3, 0-1).
  EXPECT_EQ(disk.cacheFills(), 6);
}

TEST_F(BmpTest, LyingAndDamagedFilesAreRefused) {
  BmpFile good;
  good.width = 2;
  good.height = 2;
  // Two pixels take 6 bytes and are padded to 8, so two rows are 16 bytes and the whole file is
  // 70.
  good.rows = std::string(16, '\x7F');
  struct Case {
    const char* what;
    std::string bytes;
    long code;
  };
  // Each change works on its own copy of good, so no case carries over into the next.
  auto with = [&](auto change) {
    BmpFile f = good;
    change(f);
    return f.bytes();
  };
  const std::string base = good.bytes();
  // In the size case a row is 180000 bytes and the whole picture 10.8 billion, more than 32 bits
  // can count, against 16 bytes present. Cutting 5 bytes leaves 3 of the last row's 6 pixel bytes.
  const Case cases[] = {
      {"empty", "", 12},
      {"only the magic", "BM", 12},
      {"not BM", "XY" + base.substr(2), 12},
      {"data offset inside the header", with([](BmpFile& f) { f.dataOffset = 30; }), 12},
      {"data offset past the end", [&] { std::string b = base; putU32(b, 10, 5000); return b; }(), 12},
      {"zero width", with([](BmpFile& f) { f.width = 0; }), 12},
      {"negative width", with([](BmpFile& f) { f.width = -2; }), 12},
      {"zero height", with([](BmpFile& f) { f.height = 0; }), 12},
      {"short pixel data", base.substr(0, base.size() - 5), 12},
      {"huge size", with([](BmpFile& f) { f.width = 60000; f.height = 60000; }), 12},
      {"indexed without palette", with([](BmpFile& f) { f.bits = 8; }), 12},
      {"unknown header size", with([](BmpFile& f) { f.headerSize = 200; }), 12},
      {"JPEG inside", with([](BmpFile& f) { f.compression = 4; }), 15},
      {"bit fields of 16 bits", with([](BmpFile& f) { f.compression = 3; f.bits = 16; }), 15},
  };
  for (const Case& c : cases) {
    Pixels p;
    // This writes bad.bmp, which the disk check below opens again, so it has to run first. The
    // exact code is required only here; the disk side just has to fail.
    EXPECT_EQ(gv::picture::readBmp(write("bad.bmp", c.bytes), p), c.code) << c.what;
    DiskBitmap disk;
    EXPECT_NE(disk.open(dir_.file("bad.bmp")), 0) << c.what;
  }
  // The last row may end without its padding.
  Pixels p;
  // 68 bytes are left: 54 of headers, a full row of 8 and the 6 pixel bytes of the last row.
  EXPECT_EQ(gv::picture::readBmp(write("tight.bmp", base.substr(0, base.size() - 2)), p), 0);
}

TEST_F(BmpTest, TopDownAndPlainBitFieldFilesRead) {
  BmpFile f;
  f.width = 1;
  f.height = -2;  // top row first
  f.rows = std::string("\x01\x02\x03\x00\x04\x05\x06\x00", 8);
  Pixels p;
  ASSERT_EQ(gv::picture::readBmp(write("down.bmp", f.bytes()), p), 0);
  // colorsOf lists the top row first, so the colours come in file order here, unlike in a file
  // with positive height.
  EXPECT_EQ(colorsOf(p), (std::vector<LONG>{0x010203, 0x040506}));
  DiskBitmap disk;
  ASSERT_EQ(disk.open(dir_.file("down.bmp")), 0);
  EXPECT_EQ(disk.pixel(1, 0), 0x010203u) << "storage row 1 is the top row";

  BmpFile b;
  b.compression = 3;
  b.headerSize = 40;
  // Leaves 12 bytes after the 54 of headers, room for three masks of 4 bytes.
  b.dataOffset = 66;
  b.rows = std::string("\x01\x02\x03\x00", 4);
  std::string bytes = b.bytes();
  // The masks name the same byte order as plain 24-bit rows, blue lowest, so the pixel reads as if
  // there were none.
  putU32(bytes, 54, 0xFF0000);
  putU32(bytes, 58, 0x00FF00);
  putU32(bytes, 62, 0x0000FF);
  ASSERT_EQ(gv::picture::readBmp(write("fields.bmp", bytes), p), 0);
  EXPECT_EQ(colorsOf(p), std::vector<LONG>{0x010203});
}

TEST_F(BmpTest, RunLengthFilesDecodeInMemoryOnly) {
  BmpFile f;
  f.width = 4;
  f.height = 2;
  f.bits = 8;
  f.compression = 1;
  f.palette = {0x000000, 0xFF0000, 0x00FF00};
  // Row 0: a run of three 1s, end of line; row 1: literal 2, 1, 2 (padded), end of bitmap.
  f.rows = std::string("\x03\x01\x00\x00\x00\x03\x02\x01\x02\x00\x00\x01", 12);
  Pixels p;
  ASSERT_EQ(gv::picture::readBmp(write("rle.bmp", f.bytes()), p), 0);
  // The top row, storage row 1, comes first. Both rows code only three of their four pixels, and
  // the fourth reads 0.
  EXPECT_EQ(colorsOf(p), (std::vector<LONG>{0x00FF00, 0x0000FF, 0x00FF00, 0, 0x0000FF, 0x0000FF, 0x0000FF, 0}));
  DiskBitmap disk;
  EXPECT_EQ(disk.open(dir_.file("rle.bmp")), 15) << "disk-based access needs plain rows";
}

// Every bmpsuite file reads with the pixels ImageMagick reads.
TEST_F(BmpTest, FilesOfOtherWritersReadAsImageMagickReadsThem) {
  if (runCommand("command -v convert >/dev/null") != 0) GTEST_SKIP() << "ImageMagick is not installed";
  for (const char* name : {"pal1.bmp", "pal1bg.bmp", "pal4.bmp", "pal4rle.bmp", "pal8.bmp", "pal8os2.bmp",
                           "pal8rle.bmp", "pal8topdown.bmp", "pal8w126.bmp", "rgb24.bmp"}) {
    SCOPED_TRACE(name);
    Pixels ours, theirs;
    ASSERT_EQ(gv::picture::readBmp(dataFile(name), ours), 0);
    const std::string reference = dir_.file("ref.ppm");
    // The reference is overwritten for each name. Eight bits per channel keep its samples the size
    // of ours, and the quotes let paths contain spaces.
    ASSERT_EQ(runCommand("convert '" + dataFile(name) + "' -depth 8 ppm:'" + reference + "'"), 0);
    ASSERT_EQ(gv::picture::readPpm(reference, theirs), 0);
    // Sizes are asserted first, so that a wrong shape is reported as such and not as differing
    // pixels.
    ASSERT_EQ(ours.width, theirs.width);
    ASSERT_EQ(ours.height, theirs.height);
    EXPECT_TRUE(ours.bgr == theirs.bgr);
  }
}

}  // namespace
}  // namespace gv::test

// The writer: record sizes and layouts per type, the index it writes, and
// saves that fail leaving the old files byte for byte.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "format/byte_order.h"
#include "format/shape_files.h"
#include "format/shapefile_writer.h"

#include "test_support.h"

namespace gv::test {
namespace {

namespace format = gv::feature::format;

// Feeds shapes held in memory to writeShapefile, so a test states its records as literals and then
// checks what reached the disk. The fixture's write() wraps a list in this source, saves it as
// .shp and .shx in a temporary directory and returns the writer's code, 0 for success. Tests then
// read the bytes back at computed offsets, or reopen the pair through ShapeFiles, viewRecord and
// decodeRecord. The failure tests save once, keep both files' bytes, and compare them after a
// second save that must fail.
class VectorSource final : public format::ShapeSource {
 public:
  explicit VectorSource(std::vector<format::ShapeRecord> shapes) : shapes_(std::move(shapes)) {}
  long count() override { return static_cast<long>(shapes_.size()); }
  long shape(long i, format::ShapeRecord& shape, format::Extents& extents) override {
    shape = shapes_[static_cast<std::size_t>(i)];
    // The extents come from the points themselves; a null shape passes a count of zero here.
    extents = format::extentsOf(shape.points.data(), shape.points.size());
    return 0;
  }

 private:
  std::vector<format::ShapeRecord> shapes_;
};

format::ShapeRecord shapeOf(std::int32_t type, std::vector<std::int32_t> parts, std::vector<format::Vertex> points) {
  format::ShapeRecord s;
  s.type = type;
  s.parts = std::move(parts);
  s.points = std::move(points);
  return s;
}

// Offsets count bytes from the start of the file, and the four bytes must lie inside the string,
// since no bound is checked here. Record headers, index entries and the file length are
// big-endian, while coordinates and measures are little-endian and go through le64.
std::uint32_t be32(const std::string& bytes, std::size_t at) {
  return format::loadBigU32(reinterpret_cast<const unsigned char*>(bytes.data()) + at);
}
double le64(const std::string& bytes, std::size_t at) {
  return format::loadLittleDouble(reinterpret_cast<const unsigned char*>(bytes.data()) + at);
}

class FormatWriterTest : public ::testing::Test {
 protected:
  long write(std::int32_t type, std::vector<format::ShapeRecord> shapes, const std::string& base = "out") {
    VectorSource source(std::move(shapes));
    format::WrittenFiles written;
    const long code = format::writeShapefile(dir_.file(base + ".shp"), dir_.file(base + ".shx"), type,
                                             format::Extents{}, source, nullptr, written);
    // A successful write hands back two open descriptors that the caller must close. After a
    // failure the codes are all these tests look at, and nothing is closed.
    if (code == 0) {
      ::close(written.mainFd);
      ::close(written.indexFd);
    }
    return code;
  }
  TempDir dir_;
};

TEST_F(FormatWriterTest, RecordSizesPerType) {
  struct Case {
    std::int32_t type;
    format::ShapeRecord shape;
    // Lengths count 16-bit words and leave out the 8-byte record header. A plain point has a
    // 4-byte type and two doubles, 20 bytes, so 10 words.
    std::uint32_t contentWords;
  };
  const format::Vertex v{1, 2, 3, 4};
  const Case cases[] = {
      {5, shapeOf(0, {}, {}), 2},                    // null: the type alone
      {11, shapeOf(11, {}, {v}), 18},                // X Y Z M
      {21, shapeOf(21, {}, {v}), 14},                // X Y M
      {1, shapeOf(1, {}, {v}), 10},
      {28, shapeOf(28, {}, {v, v}), (56 + 48) / 2},
      {15, shapeOf(15, {0}, {v, v, v, v}), (76 + 4 + 128) / 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // The same shape goes in twice, so that a wrong length in the first record also shows up as a
    // misplaced second one.
    ASSERT_EQ(write(c.type, {c.shape, c.shape}), 0);
    const std::string shp = readFile(dir_.file("out.shp"));
    EXPECT_EQ(be32(shp, 100), 1u);                                   // record numbers from one
    EXPECT_EQ(be32(shp, 104), c.contentWords);
    // For a plain point this is byte 100 + 8 + 20 = 128, where the number of the second record
    // must stand.
    EXPECT_EQ(be32(shp, 100 + 8 + 2 * c.contentWords), 2u);         // the next record follows at once
    EXPECT_EQ(shp.size(), 100 + 2 * (8 + 2 * c.contentWords));
    // The header gives the length of the whole file in words: two plain points make 156 bytes,
    // stored as 78.
    EXPECT_EQ(be32(shp, 24) * 2, shp.size());
    ::unlink(dir_.file("out.shp").c_str());
    ::unlink(dir_.file("out.shx").c_str());
  }
}

TEST_F(FormatWriterTest, IndexOfThreeShapesIs124BytesWithLength62) {
  const format::Vertex v{1, 2, 0, 0};
  ASSERT_EQ(write(1, {shapeOf(1, {}, {v}), shapeOf(0, {}, {}), shapeOf(1, {}, {v})}), 0);
  const std::string shx = readFile(dir_.file("out.shx"));
  ASSERT_EQ(shx.size(), 124u);
  EXPECT_EQ(be32(shx, 24), 62u);
  // Each 8-byte index entry holds an offset and a content length, both in words. The 100-byte file
  // header is therefore 50.
  EXPECT_EQ(be32(shx, 100), 50u);            // first record at byte 100
  EXPECT_EQ(be32(shx, 108), 50u + 4 + 10);   // after a 20-byte point record
  // The null shape takes 4 words of header and 2 of content, so the third record starts at word 64
  // + 6 = 70.
  EXPECT_EQ(be32(shx, 116), 50u + 4 + 10 + 4 + 2);
  EXPECT_EQ(be32(shx, 120), 10u);
}

TEST_F(FormatWriterTest, PolygonZCarriesEachPointsMeasureAndTheRanges) {
  // The measures are neither sorted nor equal to Z, so swapped arrays, or a range taken from the
  // first and last vertex, would fail below.
  const std::vector<format::Vertex> ring = {{0, 0, 1, 10}, {0, 1, 2, 30}, {1, 1, 3, 20}, {0, 0, 1, 10}};
  ASSERT_EQ(write(15, {shapeOf(15, {0}, ring)}), 0);
  format::ShapeFiles files;
  ASSERT_EQ(files.open(dir_.file("out.shp"), dir_.file("out.shx")), 0);
  ASSERT_EQ(files.readIndex(), 0);
  std::vector<unsigned char> content;
  ASSERT_EQ(files.readContent(0, content), 0);
  format::RecordView view;
  ASSERT_EQ(format::viewRecord(content.data(), content.size(), view), 0);
  format::ShapeRecord back;
  format::decodeRecord(view, back);
  ASSERT_EQ(back.points.size(), 4u);  // the closing vertex is kept
  for (std::size_t i = 0; i < ring.size(); ++i) {
    EXPECT_EQ(back.points[i].z, ring[i].z);
    EXPECT_EQ(back.points[i].m, ring[i].m);
  }
  const std::string shp = readFile(dir_.file("out.shp"));
  // Steps over the file and record headers (108), the type, box and counts (44), one part start
  // (4), four XY pairs (64), the Z range (16) and four Z values (32), which gives byte 268.
  const std::size_t mRange = 108 + 44 + 4 + 64 + 16 + 32;
  EXPECT_EQ(le64(shp, mRange), 10);
  EXPECT_EQ(le64(shp, mRange + 8), 30);
}

TEST_F(FormatWriterTest, PartsAreWrittenSoReadersCanTakeThem) {
  // A part starting beyond the last point holds no vertex and is left out;
  // a line with points but no part gets one part at 0.
  const format::Vertex a{0, 0, 0, 0}, b{1, 1, 0, 0};
  // With two points the valid starts are 0 and 1, so the start 2 in the first shape is dropped and
  // both records end up with the single part 0.
  ASSERT_EQ(write(3, {shapeOf(3, {0, 2}, {a, b}), shapeOf(3, {}, {a, b})}), 0);
  format::ShapeFiles files;
  ASSERT_EQ(files.open(dir_.file("out.shp"), dir_.file("out.shx")), 0);
  ASSERT_EQ(files.readIndex(), 0);
  for (long i = 0; i < 2; ++i) {
    std::vector<unsigned char> content;
    ASSERT_EQ(files.readContent(i, content), 0);
    format::RecordView view;
    ASSERT_EQ(format::viewRecord(content.data(), content.size(), view), 0);
    EXPECT_EQ(view.numParts, 1);
    EXPECT_EQ(view.part(0), 0);
  }
}

TEST_F(FormatWriterTest, FailedSavesLeaveTheOldFilesAsTheyWere) {
  const format::Vertex v{1, 2, 0, 0};
  ASSERT_EQ(write(1, {shapeOf(1, {}, {v})}), 0);
  const std::string oldShp = readFile(dir_.file("out.shp")), oldShx = readFile(dir_.file("out.shx"));
  const std::vector<format::ShapeRecord> two = {shapeOf(1, {}, {v}), shapeOf(1, {}, {v})};

  // The index target is a directory: 210, and the main file is not replaced either.
  ::unlink(dir_.file("out.shx").c_str());
  // A directory cannot be replaced by a regular file, which makes the index fail while the main
  // file's path is still usable.
  ASSERT_EQ(::mkdir(dir_.file("out.shx").c_str(), 0755), 0);
  EXPECT_EQ(write(1, two), 210);
  EXPECT_EQ(readFile(dir_.file("out.shp")), oldShp);
  ::rmdir(dir_.file("out.shx").c_str());
  // Puts the pair back together, as the next cases compare both files with the first save.
  writeFile(dir_.file("out.shx"), oldShx);

  // A read-only main file is not replaced behind its protection: 209.
  if (::geteuid() != 0) {
    ::chmod(dir_.file("out.shp").c_str(), 0444);
    EXPECT_EQ(write(1, two), 209);
    EXPECT_EQ(readFile(dir_.file("out.shp")), oldShp);
    EXPECT_EQ(readFile(dir_.file("out.shx")), oldShx);
    ::chmod(dir_.file("out.shp").c_str(), 0644);
  }

  // A shape that cannot be read stops the save with its code.
  class Failing final : public format::ShapeSource {
   public:
    // The first shape is delivered as a null shape and the second fails, so the save stops after
    // it has already accepted a record.
    long count() override { return 2; }
    long shape(long i, format::ShapeRecord& s, format::Extents&) override {
      s.type = 0;
      return i == 1 ? 205 : 0;
    }
  } failing;
  format::WrittenFiles written;
  EXPECT_EQ(format::writeShapefile(dir_.file("out.shp"), dir_.file("out.shx"), 1, {}, failing, nullptr, written),
            205);
  EXPECT_EQ(readFile(dir_.file("out.shp")), oldShp);
  EXPECT_EQ(readFile(dir_.file("out.shx")), oldShx);
  // No temporary is left behind.
  std::string listing;
  // The -A option lists dot files too, so a hidden temporary would also break the comparison.
  runCommand("ls -A " + dir_.path(), &listing);
  EXPECT_EQ(listing, "out.shp\nout.shx\n");
}

TEST_F(FormatWriterTest, WriteErrorsAreNoticedAndTheOldFilesStay) {
  // Writes beyond the file size limit fail (EFBIG) as on a full disk.
  const format::Vertex v{1, 2, 0, 0};
  ASSERT_EQ(write(1, {shapeOf(1, {}, {v})}), 0);
  const std::string oldShp = readFile(dir_.file("out.shp")), oldShx = readFile(dir_.file("out.shx"));
  // Each record takes 8 + 44 + 4 + 160 = 216 bytes, so the main file needs about 432 KB. The index
  // needs 100 + 2000 * 8 = 16100 bytes and stays under the 16384-byte limit, which is why the code
  // expected is the main file's 209.
  std::vector<format::ShapeRecord> many(2000, shapeOf(3, {0}, std::vector<format::Vertex>(10, v)));

  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process. Once it is ignored, the oversized write returns an error
  // that the writer can report.
  auto* previous = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Lowers the soft limit alone, so the process may raise it again afterwards. Limit and signal
  // handler are restored before the checks, because they apply to the whole test process.
  small.rlim_cur = 16 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const long code = write(3, many);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, previous);

  EXPECT_EQ(code, 209);
  EXPECT_EQ(readFile(dir_.file("out.shp")), oldShp);
  EXPECT_EQ(readFile(dir_.file("out.shx")), oldShx);
}

}  // namespace
}  // namespace gv::test

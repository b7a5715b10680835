// The main and index files read directly: the index header's checks, the
// record count from its length field, record numbers from one or zero, and
// the bounded record view refusing counts, offsets and part starts that the
// bytes cannot back.
#include <gtest/gtest.h>

#include "format/shape_files.h"
#include "format/shape_record.h"
#include "raw_shapefile.h"

namespace gv::test {
namespace {

namespace format = gv::feature::format;

// Drives the file reader and the record decoder without the object layer. A test describes its
// files in a RawShapefile, open writes them and reads the index, and readShape takes one record
// through readContent, viewRecord and decodeRecord. Both stop at the first nonzero code and return
// it, and zero means success. Some tests open files_ twice, so a later open has to replace the
// state of an earlier one.
class FormatReaderTest : public ::testing::Test {
 protected:
  long open(const RawShapefile& raw) {
    raw.write(dir_.file("t"));
    if (const long code = files_.open(dir_.file("t.shp"), dir_.file("t.shx"))) return code;
    return files_.readIndex();
  }
  long readShape(long i, format::ShapeRecord& out) {
    std::vector<unsigned char> content;
    if (const long code = files_.readContent(i, content)) return code;
    format::RecordView view;
    if (const long code = format::viewRecord(content.data(), content.size(), view)) return code;
    // decodeRecord reports no error, so a record has to be refused by viewRecord before this
    // point. content must live until here because the view was made over its bytes.
    format::decodeRecord(view, out);
    return 0;
  }
  TempDir dir_;
  format::ShapeFiles files_;
};

TEST_F(FormatReaderTest, IndexOfFiftyWordsIsAnEmptyShapefile) {
  RawShapefile raw;
  // With no records the index is its header alone, 100 bytes or 50 words of 16 bits, which leaves
  // (50 - 50) / 4 = 0 entries.
  EXPECT_EQ(open(raw), 0);
  EXPECT_EQ(files_.count(), 0);
  EXPECT_EQ(files_.type(), 5);
}

TEST_F(FormatReaderTest, IndexHeaderChecksAndLyingLengthsFailWith206) {
  struct Case {
    const char* what;
    std::size_t at;  // byte of the index file to change, or npos for the length field
    std::uint32_t value;
  };
  RawShapefile raw;
  raw.records.push_back({pointContent(1, 2)});
  raw.type = 1;
  raw.write(dir_.file("good"));
  const std::string good = readFile(dir_.file("good.shx"));
  // One byte of a good index is changed at a time. Byte 3 is the low byte of the big-endian file
  // code 9994, and byte 28 the low byte of the little-endian version 1000. Byte 27 ends the
  // length: 50 + 8 words promise two entries of 4 words, but the file holds one.
  const Case cases[] = {
      {"file code", 3, 9995 & 0xff}, {"reserved word", 8, 1}, {"version", 28, 0x99},
      {"length promising a second record", 27, 50 + 8}, {"truncated header", 60, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string shx = good;
    if (std::string(c.what) == "truncated header") {
      // For this case at is the new size of the file, 60 bytes of a 100-byte header.
      shx.resize(c.at);
    } else {
      shx[c.at] = static_cast<char>(c.value);
    }
    writeFile(dir_.file("t.shp"), readFile(dir_.file("good.shp")));
    writeFile(dir_.file("t.shx"), shx);
    // open takes the damaged index without complaint; its content is judged only by readIndex,
    // which must also leave the count at 0.
    ASSERT_EQ(files_.open(dir_.file("t.shp"), dir_.file("t.shx")), 0);
    EXPECT_EQ(files_.readIndex(), 206);
    EXPECT_EQ(files_.count(), 0);
  }
}

TEST_F(FormatReaderTest, MissingOrIrregularFilesDoNotOpen) {
  RawShapefile raw;
  raw.write(dir_.file("t"));
  EXPECT_EQ(files_.open(dir_.file("none.shp"), dir_.file("t.shx")), 203);
  // The main file exists here, so only the index can fail, and it has its own code. The next call
  // passes a directory as the main file, which is refused like a missing one.
  EXPECT_EQ(files_.open(dir_.file("t.shp"), dir_.file("none.shx")), 204);
  EXPECT_EQ(files_.open(dir_.path(), dir_.file("t.shx")), 203);
  EXPECT_FALSE(files_.isOpen());
}

TEST_F(FormatReaderTest, RecordsNumberedFromOneOrZeroReadAlike) {
  RawShapefile raw;
  raw.type = 1;
  raw.records.push_back({pointContent(1, 2), 0});   // numbered from zero
  raw.records.push_back({pointContent(3, 4), 2});   // from one
  raw.records.push_back({pointContent(5, 6), 7});   // neither
  // Record numbers stand in the main file, so the index reads well and a wrong number shows only
  // when its record is read. Index i accepts i or i + 1: record 0 has 0, record 1 has 2, but
  // record 2 has 7 where 2 or 3 would do.
  ASSERT_EQ(open(raw), 0);
  format::ShapeRecord shape;
  EXPECT_EQ(readShape(0, shape), 0);
  EXPECT_EQ(shape.points.at(0).x, 1);
  EXPECT_EQ(readShape(1, shape), 0);
  EXPECT_EQ(shape.points.at(0).y, 4);
  EXPECT_EQ(readShape(2, shape), 205);
}

TEST_F(FormatReaderTest, RecordsOutsideTheMainFileFailWith205) {
  RawShapefile raw;
  raw.type = 3;
  raw.records.push_back({partsContent(3, {0}, {{0, 0}, {1, 1}})});
  raw.records.push_back({partsContent(3, {0}, {{0, 0}, {1, 1}}), -1, 0x7fffffff});  // length past the end
  ASSERT_EQ(open(raw), 0);
  format::ShapeRecord shape;
  // The bad length of the second record must not affect the first, which still reads.
  EXPECT_EQ(readShape(0, shape), 0);
  EXPECT_EQ(readShape(1, shape), 205);

  RawShapefile shifted = raw;
  shifted.offsetShift = 1'000'000;  // every offset beyond the file
  ASSERT_EQ(open(shifted), 0);
  EXPECT_EQ(readShape(0, shape), 205);
}

// A record whose index entry gives no content is read as no bytes; the read
// must not hand an empty buffer's null pointer to a copy (found by fuzzing).
TEST_F(FormatReaderTest, RecordOfNoContentReadsAsNoBytes) {
  RawShapefile raw;
  raw.type = 3;
  raw.records.push_back({Bytes{}});
  raw.records.push_back({partsContent(3, {0}, {{0, 0}, {1, 1}})});
  ASSERT_EQ(open(raw), 0);
  std::vector<unsigned char> content{1, 2, 3};
  EXPECT_EQ(files_.readContent(0, content), 0);
  EXPECT_TRUE(content.empty());
  // The second read starts from a vector that is already empty, whose data() may be null; the
  // first started with three old bytes, which had to be cleared.
  EXPECT_EQ(files_.readContent(0, content), 0);
  format::ShapeRecord shape;
  EXPECT_EQ(readShape(1, shape), 0);
  EXPECT_EQ(shape.points.size(), 2u);
}

TEST_F(FormatReaderTest, ContentThatCannotHoldItsCountsIsRefused) {
  struct Case {
    const char* what;
    Bytes content;
    long code;
  };
  // The point count is chosen for its product: 0x40000000 points of 16 bytes make 2^34 bytes,
  // which wraps to 0 in 32 bits, so a size check in that width would let it pass.
  Bytes hugeCount = Bytes().le(3).f64(0).f64(0).f64(1).f64(1).le(1).le(0x40000000).le(0);
  // 0xffffffff reads as -1 in a signed 32-bit count.
  Bytes negativeParts = Bytes().le(5).f64(0).f64(0).f64(1).f64(1).le(0xffffffff).le(1);
  Bytes multipointShort = Bytes().le(8).f64(0).f64(0).f64(1).f64(1).le(3).f64(0).f64(0);
  // 205 means that the bytes do not back the counts, 201 that the type is not supported. The
  // multipatch has a full box and zero counts, so only its type can cause the refusal. Part start
  // 4 is the first index past four points, the closest wrong value.
  const Case cases[] = {
      {"point count beyond the content", hugeCount, 205},
      {"negative part count", negativeParts, 205},
      {"part start beyond the points", partsContent(5, {0, 4}, {{0, 0}, {1, 0}, {1, 1}, {0, 0}}), 205},
      {"negative part start", partsContent(3, {-1}, {{0, 0}, {1, 0}}), 205},
      {"three points promised, one held", multipointShort, 205},
      {"POINTZ without Z", Bytes().le(11).f64(1).f64(2), 205},
      {"type only", Bytes().le(1), 205},
      {"multipatch", Bytes().le(31).f64(0).f64(0).f64(0).f64(0).le(0).le(0), 201},
      {"unknown type", Bytes().le(2).f64(0), 201},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    format::RecordView view;
    EXPECT_EQ(format::viewRecord(reinterpret_cast<const unsigned char*>(c.content.data.data()),
                                 c.content.data.size(), view),
              c.code);
  }
}

TEST_F(FormatReaderTest, MeasuresMissingFromZRecordsReadAsZero) {
  // Z arrays are required, M arrays optional (writers may stop after Z).
  Bytes polylineZ = partsContent(13, {0}, {{0, 0}, {1, 1}});
  // The Z block is the range 5 to 6 followed by one Z for each point. The content ends where the
  // range of the measures would begin.
  polylineZ.f64(5).f64(6).f64(5).f64(6);
  format::RecordView view;
  ASSERT_EQ(format::viewRecord(reinterpret_cast<const unsigned char*>(polylineZ.data.data()), polylineZ.data.size(),
                               view),
            0);
  format::ShapeRecord shape;
  format::decodeRecord(view, shape);
  ASSERT_EQ(shape.points.size(), 2u);
  EXPECT_EQ(shape.points[1].z, 6);
  EXPECT_EQ(shape.points[1].m, 0);
}

}  // namespace
}  // namespace gv::test

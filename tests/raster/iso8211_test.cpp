// The ISO 8211 reader: real USGS modules read subfield by subfield, format
// controls, statuses, the forms of fields, and files that lie about their
// lengths.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "iso8211_reader.h"
#include "iso8211_writer.h"
#include "test_support.h"

namespace {

using gv::raster::iso8211::FormatItem;
using gv::raster::iso8211::Reader;
using gv::raster::iso8211::Status;
using gv::raster::iso8211::Subfield;
namespace iso = gv::raster::iso8211;
using gv::test::Iso8211Writer;
using gv::test::units;

// The trailing slash is needed: tests append bare module names such as "abcdiref.ddf" straight to
// it.
const std::string kCentralLake = GV_TEST_DATA_DIR "/sdts/central-lake-partial/";
const std::string kBlackForest = GV_TEST_DATA_DIR "/sdts/black-forest-partial/";

// Holds copies as strings, because readBytes returns these entries after its own Reader is gone.
struct Read {
  std::string tag, label, format, value;
  int status;
};

// Every subfield until the end of the file (or a failure, as the last entry).
std::vector<Read> readAll(Reader& r) {
  std::vector<Read> out;
  Subfield sf;
  for (;;) {
    const Status s = r.next(sf);
    // The end of the file carries no subfield and is not stored. An empty result therefore means
    // that the file ended before its first data subfield, while a failure leaves an entry.
    if (s == iso::kEndOfFile) break;
    out.push_back({std::string(sf.tag), std::string(sf.label), std::string(sf.format),
                   std::string(sf.text()), s});
    // A failure is always the last entry, so tests need only look at back() to know whether the
    // whole read went well.
    if (s == iso::kFailure) break;
  }
  return out;
}

// An unreadable descriptive record and a file without data records both give an empty list. Pass
// ddrOk when a test has to tell the two apart.
std::vector<Read> readBytes(const std::string& bytes, bool* ddrOk = nullptr) {
  Reader r;
  const bool opened = r.open(std::vector<unsigned char>(bytes.begin(), bytes.end()));
  const bool ddr = opened && r.readDescriptiveRecord();
  if (ddrOk) *ddrOk = ddr;
  if (!ddr) return {};
  return readAll(r);
}

// tag/label -> value of the first occurrence.
std::map<std::string, std::string> valuesOf(const std::vector<Read>& reads) {
  std::map<std::string, std::string> m;
  // emplace leaves an existing key alone, so a repeated subfield keeps its first value: PNTS/X
  // read as 1 and later as 3 would stay 1.
  for (const Read& r : reads) m.emplace(r.tag + "/" + r.label, r.value);
  return m;
}

TEST(Iso8211Reader, RealDescriptiveModulesYieldTheirValues) {
  struct Case {
    std::string file;
    std::map<std::string, std::string> expected;
  };
  // Numbers are compared as the text in the file, trailing zeros included, because the reader
  // hands out characters and converts nothing here.
  const std::vector<Case> cases = {
      {kCentralLake + "abcdiref.ddf",
       {{"IREF/XHRS", "30.00000000"}, {"IREF/YHRS", "30.00000000"}, {"IREF/SFAX", "1.00000000"},
        {"IREF/HFMT", "R"}}},
      {kCentralLake + "abcdxref.ddf", {{"XREF/RSNM", "UTM"}}},
      {kBlackForest + "3814ldef.ddf", {{"LDEF/NROW", "1391"}, {"LDEF/NCOL", "1087"}}},
      {kBlackForest + "3814iref.ddf", {{"IREF/XHRS", "10.00000000"}}},
      {kBlackForest + "3814rsdf.ddf", {{"SADR/X", "521610.00000000"}, {"SADR/Y", "4330710.00000000"},
                                       {"LYID/MODN", "LDEF"}}},
  };
  for (const Case& c : cases) {
    Reader r;
    ASSERT_TRUE(r.openFile(c.file)) << c.file;
    ASSERT_TRUE(r.readDescriptiveRecord()) << c.file;
    const auto reads = readAll(r);
    ASSERT_FALSE(reads.empty()) << c.file;
    EXPECT_NE(reads.back().status, iso::kFailure) << c.file;
    const auto values = valuesOf(reads);
    for (const auto& [key, value] : c.expected) {
      // Checked before at(), which would throw on a missing key and hide which file and key were
      // at fault.
      ASSERT_TRUE(values.count(key)) << c.file << " " << key;
      EXPECT_EQ(values.at(key), value) << c.file << " " << key;
    }
  }
}

TEST(Iso8211Reader, EveryRealModuleReadsToItsEnd) {
  for (const std::string& dir : {kCentralLake, kBlackForest}) {
    for (const auto* name : {"iden", "ddom", "iref", "xref", "spdm", "ldef", "rsdf", "catd", "dddf"}) {
      const std::string prefix = dir == kCentralLake ? "abcd" : "3814";
      const std::string path = dir + prefix + name + ".ddf";
      // Modules that cannot be read are passed over, so the name list may hold more than either
      // directory has. The test covers only what is present.
      if (::access(path.c_str(), R_OK) != 0) continue;
      Reader r;
      ASSERT_TRUE(r.openFile(path) && r.readDescriptiveRecord()) << path;
      const auto reads = readAll(r);
      ASSERT_FALSE(reads.empty()) << path;
      EXPECT_NE(reads.back().status, iso::kFailure) << path;
      // readAll drops the end-of-file status, so a well-formed module must leave the end of its
      // last record as the final entry. Stopping inside a record would show here.
      EXPECT_EQ(reads.back().status, iso::kEndOfRecord) << path;
    }
  }
}

TEST(Iso8211Reader, RealDomainAndSpatialDomain) {
  Reader ddom;
  ASSERT_TRUE(ddom.openFile(kCentralLake + "abcdddom.ddf") && ddom.readDescriptiveRecord());
  std::vector<std::string> dvals;
  for (const Read& r : readAll(ddom)) {
    // Values are collected in file order across all records, and the comparison below depends on
    // that order.
    if (r.label == "DVAL") dvals.push_back(r.value);
  }
  EXPECT_EQ(dvals, (std::vector<std::string>{"-32767", "-32766", "182", "345"}));

  Reader spdm;
  ASSERT_TRUE(spdm.openFile(kCentralLake + "abcdspdm.ddf") && spdm.readDescriptiveRecord());
  std::vector<std::string> xy;
  for (const Read& r : readAll(spdm)) {
    if (r.tag == "DMSA") {
      xy.push_back(r.label + "=" + r.value);
      EXPECT_EQ(r.format, "R");
    }
  }
  // Four corner pairs from one repeating label list: after Y the labels start again at X.
  EXPECT_EQ(xy, (std::vector<std::string>{"X=666390.91953000", "Y=5026588.57789500",
                                          "X=666023.79529400", "Y=5040475.32910700",
                                          "X=675789.82155900", "Y=5040741.40018700",
                                          "X=676178.56258100", "Y=5026854.66559100"}));
}

// The real cell module reuses its first record's leader and directory for
// the 471 records after it: 472 rows of 339 two-byte values.
TEST(Iso8211Reader, RealCellModuleRowsAndValues) {
  Reader r;
  ASSERT_TRUE(r.openFile(kCentralLake + "abcdcell.ddf") && r.readDescriptiveRecord());
  const iso::FieldDefinition* cvls = r.field("CVLS");
  ASSERT_NE(cvls, nullptr);
  EXPECT_EQ(cvls->structure, '2');
  EXPECT_EQ(cvls->labels, std::vector<std::string>{"ELEVATION"});
  ASSERT_EQ(cvls->formats.size(), 1u);
  // Widths are in bytes while the format counts bits, so B(16) gives 2.
  EXPECT_EQ(cvls->formats[0].width, 2u);

  Subfield sf;
  long records = 0, values = 0, valuesInRow = 0;
  bool rowsEven = true;
  for (;;) {
    const Status s = r.next(sf);
    // The loop leaves only at the end of the file, so this assertion is also what stops it on a
    // failure.
    ASSERT_NE(s, iso::kFailure) << "record " << records;
    if (s == iso::kEndOfFile) break;
    if (sf.tag == "CVLS") {
      EXPECT_EQ(sf.format, "B(16)");
      ASSERT_EQ(sf.length, 2u);
      ++values;
      ++valuesInRow;
    }
    if (s == iso::kEndOfRecord) {
      EXPECT_EQ(sf.tag, "CVLS");
      // Once false it stays false, so one short or long row is remembered to the end. The total
      // alone would miss a row of 338 balanced by one of 340.
      rowsEven = rowsEven && valuesInRow == 339;
      valuesInRow = 0;
      ++records;
    }
  }
  EXPECT_EQ(records, 472);
  EXPECT_EQ(values, 472 * 339);
  EXPECT_TRUE(rowsEven);
}

TEST(Iso8211Reader, FormatControlsExpand) {
  struct Case {
    const char* controls;
    // One entry for each item after repeats are written out, in reading order.
    std::vector<std::string> texts;  // expanded, "" when refused
    // Bytes taken by a fixed-width item, or 0 for one that runs to its terminator.
    std::vector<std::uint32_t> widths;
  };
  const std::vector<Case> cases = {
      {"(A,I,2A,R)", {"A", "I", "A", "A", "R"}, {0, 0, 0, 0, 0}},
      {"3(I(6))", {"I(6)", "I(6)", "I(6)"}, {6, 6, 6}},
      {"(A(4),3I(5))", {"A(4)", "I(5)", "I(5)", "I(5)"}, {4, 5, 5, 5}},
      {"(B(16))", {"B(16)"}, {2}},
      {"(B(32),B(12))", {"B(32)", "B(12)"}, {4, 2}},
      {"(2R)", {"R", "R"}, {0, 0}},
      {"(A,2(I,R(3)))", {"A", "I", "R(3)", "I", "R(3)"}, {0, 0, 3, 0, 3}},
      {"(b24,b12)", {"b24", "b12"}, {4, 2}},
      {"( A , I )", {"A", "I"}, {0, 0}},
      {"(A(,))", {"A(,)"}, {0}},
  };
  for (const Case& c : cases) {
    std::vector<FormatItem> items;
    std::vector<std::string> texts;
    ASSERT_TRUE(iso::expandFormats(c.controls, items, texts, 1000)) << c.controls;
    std::vector<std::string> got;
    std::vector<std::uint32_t> widths;
    for (const FormatItem& f : items) {
      // An item holds an index into texts and not the text itself, so the two vectors have to be
      // kept together.
      got.push_back(texts[f.text]);
      widths.push_back(f.width);
    }
    EXPECT_EQ(got, c.texts) << c.controls;
    EXPECT_EQ(widths, c.widths) << c.controls;
  }
  // In turn: a missing and a surplus parenthesis, a width left open, an unknown letter, a binary
  // form without its byte count, nested repeats that multiply to 9,999,800,001 items, very deep
  // nesting, and an empty item.
  for (const char* bad : {"(A", "(A,I))", "(A(4)", "(%)", "(b2)", "(99999(99999A))",
                          "((((((((((((((((((A))))))))))))))))))", "(A,,I)"}) {
    std::vector<FormatItem> items;
    std::vector<std::string> texts;
    EXPECT_FALSE(iso::expandFormats(bad, items, texts, 1000)) << bad;
  }
}

// Statuses: start of record on the first subfield, start and end of each
// field, end of record on the last, end of file after it.
TEST(Iso8211Reader, StatusesMarkRecordsAndFields) {
  // PNTS has two labels for four values, which makes the label list run twice within one field.
  Iso8211Writer w({{"0001", "0100;&", "ID", "", ""},
                   {"ABCD", "1600;&", "Vector", "P!Q!R", "(A,I,R)"},
                   {"PNTS", "1600;&", "Points", "X!Y", "(2R)"}});
  w.add({{"0001", "7"}, {"ABCD", units({"x", "12", "1.5"})}, {"PNTS", units({"1", "2", "3", "4"})}});
  w.add({{"0001", "8"}});
  const auto reads = readBytes(w.bytes());
  std::vector<std::string> seen;
  for (const Read& r : reads) seen.push_back(r.tag + ":" + r.label + "=" + r.value + "@" + std::to_string(r.status));
  // Where several statuses fit one subfield, a record's end wins, then its start, then the
  // field's. The lone 0001 subfield is both first and last of its field yet gets 2 in the first
  // record. In the second record it is also the last of all and gets 3.
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "0001:=7@2", "ABCD:P=x@6", "ABCD:Q=12@1", "ABCD:R=1.5@5", "PNTS:X=1@6",
                      "PNTS:Y=2@1", "PNTS:X=3@1", "PNTS:Y=4@3", "0001:=8@3"}));
  Reader r;
  // bytes() returns a reference, so both iterators belong to the same string. With a returned copy
  // they would come from two different ones.
  ASSERT_TRUE(r.open(std::vector<unsigned char>(w.bytes().begin(), w.bytes().end())));
  ASSERT_TRUE(r.readDescriptiveRecord());
  Subfield sf;
  while (r.next(sf) != iso::kEndOfFile) {
  }
  EXPECT_EQ(r.next(sf), iso::kEndOfFile);  // and stays there
}

TEST(Iso8211Reader, EmptySubfieldsAndFixedWidths) {
  Iso8211Writer w({{"ABCD", "1600;&", "Vector", "A!B!C!D", "(A,A,I(3),A)"}});
  // An empty subfield in the middle, a fixed-width one (no terminator after
  // it), and an empty last subfield after a final unit terminator.
  w.add({{"ABCD", std::string("x") + gv::test::kUT + gv::test::kUT + "042" + "" + gv::test::kUT}});
  const auto reads = readBytes(w.bytes());
  std::vector<std::string> seen;
  for (const Read& r : reads) seen.push_back(r.label + "=" + r.value);
  // A ends at the first unit terminator and B at the one right after it. C takes exactly three
  // bytes, 042. The next terminator leaves D empty, and the field terminator behind it adds no
  // fifth subfield.
  EXPECT_EQ(seen, (std::vector<std::string>{"A=x", "B=", "C=042", "D="}));
}

TEST(Iso8211Reader, ArrayDimensionsInTheRecord) {
  Iso8211Writer w({{"GRID", "2100;&", "Array", "", "(I)"}});
  // With no labels in the definition, the field describes its own shape: 2 dimensions, lengths 2
  // and 3, then 2 * 3 = 6 cells. That makes 1 + 2 + 6 = 9 subfields.
  w.add({{"GRID", units({"2", "2", "3", "1", "2", "3", "4", "5", "6"})}});
  const auto reads = readBytes(w.bytes());
  ASSERT_EQ(reads.size(), 9u);
  EXPECT_EQ(reads[0].label, "NUMBER OF DIMENSIONS");
  EXPECT_EQ(reads[0].format, "I");
  EXPECT_EQ(reads[0].value, "2");
  EXPECT_EQ(reads[1].label, "DIMENSION LENGTH");
  EXPECT_EQ(reads[2].label, "DIMENSION LENGTH");
  EXPECT_EQ(reads[2].value, "3");
  // Index 3 is the first cell, after the dimension count and the two lengths. It takes the format
  // of the definition again.
  EXPECT_EQ(reads[3].value, "1");
  EXPECT_EQ(reads[3].format, "I");
  EXPECT_EQ(reads[8].value, "6");
  EXPECT_EQ(reads[8].status, iso::kEndOfRecord);
}

TEST(Iso8211Reader, ReusedLeaderRecordsAreFieldAreasOnly) {
  Iso8211Writer w({{"0001", "0100;&", "ID", "", ""}, {"VALS", "2600;&", "Values", "*V", "(B(16))"}});
  w.add({{"0001", "1"}, {"VALS", gv::test::bigEndian16(-2) + gv::test::bigEndian16(300)}}, 'R');
  // Without a leader or directory of its own, this record is cut up by the previous one's, so its
  // contents must have the same lengths: one byte for 0001 and four for VALS.
  w.fieldArea({{"0001", "2"}, {"VALS", gv::test::bigEndian16(7) + gv::test::bigEndian16(-32767)}});
  Reader r;
  ASSERT_TRUE(r.open(std::vector<unsigned char>(w.bytes().begin(), w.bytes().end())));
  ASSERT_TRUE(r.readDescriptiveRecord());
  std::vector<long> values;
  int records = 0;
  Subfield sf;
  for (Status s; (s = r.next(sf)) != iso::kEndOfFile;) {
    ASSERT_NE(s, iso::kFailure);
    // Skips the text field 0001, which would not convert as a two-byte integer.
    if (sf.isBinary()) {
      long v = 0;
      // The last argument chooses the byte order: 1 reads the high byte first, matching
      // bigEndian16, and 0 the low byte first. Negative values must come back sign-extended, so FF
      // FE is -2 and not 65534.
      EXPECT_EQ(iso::s123tol2(reinterpret_cast<const char*>(sf.data), &v, 1), 1);
      values.push_back(v);
    }
    if (s == iso::kEndOfRecord) ++records;
  }
  EXPECT_EQ(records, 2);
  EXPECT_EQ(values, (std::vector<long>{-2, 300, 7, -32767}));
  long little = 0;
  iso::s123tol2("\x01\x02", &little, 0);
  EXPECT_EQ(little, 0x0201);
}

// Files that lie: every cut of a real module and a damaged directory either
// read what is there or fail, never reading outside the bytes (the
// sanitizer build checks that).
TEST(Iso8211Reader, CutAndDamagedFilesFailWithinTheirBytes) {
  const std::string whole = gv::test::readFile(kCentralLake + "abcdiref.ddf");
  // A leader starts with the record length as five decimal digits, so this is also the offset of
  // the first data record.
  const std::size_t ddrLength = std::stoul(whole.substr(0, 5));
  // The complete file is left out, as every cut after the descriptive record is expected to fail.
  // That holds because this module has a single data record.
  for (std::size_t n = 0; n < whole.size(); ++n) {
    bool ddr = false;
    const auto reads = readBytes(whole.substr(0, n), &ddr);
    if (n < ddrLength) {
      EXPECT_FALSE(ddr) << n;
    } else if (n == ddrLength) {
      EXPECT_TRUE(reads.empty()) << n;  // no data record: the end of the file
    } else {
      ASSERT_FALSE(reads.empty()) << n;
      EXPECT_EQ(reads.back().status, iso::kFailure) << n;  // a record cut short
    }
  }
  // A directory entry that claims more bytes than the record holds.
  std::string lying = whole;
  // Skips the 24-byte leader and the four-character tag of the first directory entry, landing on
  // the leading digit of its length.
  lying[ddrLength + 24 + 4] = '9';  // first data field's length
  const auto reads = readBytes(lying);
  ASSERT_FALSE(reads.empty());
  EXPECT_EQ(reads.back().status, iso::kFailure);
  // Every single byte changed to each terminator and to a digit.
  for (std::size_t i = 0; i < whole.size(); ++i) {
    // The outcome of these reads is not compared, since some changes leave a readable file. The
    // reads only have to finish.
    for (char c : {'\x1e', '\x1f', '9', '0'}) {
      std::string damaged = whole;
      damaged[i] = c;
      readBytes(damaged);
    }
  }
  Reader none;
  EXPECT_FALSE(none.openFile(kCentralLake));  // a directory
  EXPECT_FALSE(none.openFile(kCentralLake + "missing.ddf"));
  Subfield sf;
  // A reader that never opened anything reports a failure, not the end of a file.
  EXPECT_EQ(none.next(sf), iso::kFailure);
}

}  // namespace

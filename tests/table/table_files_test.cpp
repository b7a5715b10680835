// Tables written by other tools, text in other code pages, and files that
// lie about themselves.
#include <sys/stat.h>
#include <unistd.h>

#include "dbf_bytes.h"
#include "table_test_support.h"

namespace gv::test {
namespace {

// Opens tables from elsewhere, both stored samples and files built byte by byte, and checks three
// things: cells read with the right type and text, a save leaves the bytes of untouched cells
// alone, and files whose header contradicts their size are refused. The tests that edit such a
// file follow one path: write or copy it, keep its bytes, open it, edit, stop editing with the
// changes applied, then compare the record bytes. Headers stay out of that comparison, apart from
// the language byte.
class TableFilesTest : public TableTest {
 protected:
  static std::string data(const std::string& name) { return std::string(GV_TEST_DATA_DIR) + "/table/" + name; }
  // A copy of a data file in the temporary directory (tests never write
  // into the data folder), with its .cpg when it has one.
  std::string copyOf(const std::string& name) {
    const std::string target = dir_.file(name);
    writeFile(target, readFile(data(name)));
    const std::string cpg = data(name.substr(0, name.size() - 4) + ".cpg");
    if (pathExists(cpg)) writeFile(dir_.file(name.substr(0, name.size() - 4) + ".cpg"), readFile(cpg));
    return target;
  }
  // The record bytes of a table file: everything after the header.
  static std::string records(const std::string& bytes) {
    if (bytes.size() < 12) return "";
    // The header length is little-endian in bytes 8 and 9. The casts stop a byte above 0x7F from
    // being sign-extended where char is signed: 481 is stored as E1 01, and a negative E1 would
    // spoil the result.
    const std::size_t header = static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8;
    std::string rest = bytes.substr(std::min(header, bytes.size()));
    // The end mark is dropped, so a file with one and a file without compare equal.
    if (!rest.empty() && rest.back() == '\x1a') rest.pop_back();
    return rest;
  }
};

TEST_F(TableFilesTest, ReadsTablesOfOtherTools) {
  struct Case {
    const char* file;
    LONG fields, rows;
    LONG field, row;
    gvFieldType type;
    std::string value;  // text, or the number in decimal
  } cases[] = {
      {"nc.dbf", 14, 100, 4, 0, gvSTRING, "Ashe"},
      {"nc.dbf", 14, 100, 0, 0, gvDOUBLE, "0.114"},
      {"nc.dbf", 14, 100, 7, 0, gvINTEGER, "5"},
      {"nc.dbf", 14, 100, 5, 99, gvSTRING, "37019"},
      {"storms_xyz.dbf", 0, 71, -1, -1, gvSTRING, ""},
      {"empty.dbf", 0, 0, -1, -1, gvSTRING, ""},
      {"eberly_net.dbf", 3, 29, 2, 0, gvSTRING, "F"},
      {"eberly_net.dbf", 3, 29, 0, 28, gvINTEGER, "20"},
      {"boolean-property.dbf", 1, 9, 0, 1, gvSTRING, "Y"},
      {"date-property.dbf", 1, 3, 0, 1, gvINTEGER, "20130202"},
      {"mixed-properties.dbf", 2, 3, 0, 0, gvINTEGER, "0"},  // '*' fill: no value
      {"mixed-properties.dbf", 2, 3, 0, 1, gvINTEGER, "42"},
      {"mixed-properties.dbf", 2, 3, 1, 2, gvSTRING, "blue"},
      {"latin1-property.dbf", 1, 1, 0, 0, gvSTRING, "M\xc3\xa9xico"},      // language byte 87: CP1252
      {"utf8-property.dbf", 1, 1, 0, 0, gvSTRING, "\xce\xb7\xce\xb5\xce\xbb\xce\xbb\xce\xbf \xcf\x82\xce\xbf\xcf\x81\xce\xbb\xce\xb4"},  // .cpg UTF-8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " field " + std::to_string(c.field) + " row " + std::to_string(c.row));
    auto t = newTable();
    ASSERT_TRUE(open(t.get(), data(c.file)));
    EXPECT_EQ(fields(t.get()), c.fields);
    EXPECT_EQ(rows(t.get()), c.rows);
    // A negative field marks a table with no columns, where only the two counts can be checked.
    if (c.field < 0) continue;
    EXPECT_EQ(type(field(t.get(), c.field).get()), c.type);
    Variant v = cell(t.get(), c.field, c.row);
    switch (c.type) {
      case gvSTRING: EXPECT_EQ(cellText(t.get(), c.field, c.row), c.value); break;
      case gvINTEGER:
        ASSERT_EQ(v.type(), VT_I4);
        EXPECT_EQ(std::to_string(v.get()->lVal), c.value);
        break;
      default:
        ASSERT_EQ(v.type(), VT_R8);
        EXPECT_DOUBLE_EQ(v.get()->dblVal, std::stod(c.value));
    }
    EXPECT_EQ(lastError(t.get()), 0);
  }
  auto snowman = newTable();
  ASSERT_TRUE(open(snowman.get(), data("utf8-property.dbf")));
  EXPECT_EQ(name(field(snowman.get(), 0).get()), "\xe2\x98\x83");
}

TEST_F(TableFilesTest, EditingATableOfAnotherToolKeepsItsRecords) {
  for (const char* file : {"nc.dbf", "latin1-property.dbf", "utf8-property.dbf", "storms_xyz.dbf"}) {
    SCOPED_TRACE(file);
    const std::string path = copyOf(file);
    const std::string before = readFile(path);
    auto t = newTable();
    ASSERT_TRUE(open(t.get(), path));
    ASSERT_TRUE(startEditing(t.get()));
    ASSERT_TRUE(stopEditing(t.get(), true));
    const std::string after = readFile(path);
    EXPECT_EQ(records(after), records(before));
    // The language byte is at offset 29: 1 version byte, 3 date bytes, 4 and 2 and 2 for the count
    // and lengths, then 17 zero bytes, as dbfBytes writes it.
    EXPECT_EQ(after[29], before[29]) << "language byte";
  }
}

TEST_F(TableFilesTest, OtherCodePagesConvertBothWaysAndKeepBytesThatDoNot) {
  // CP1252: 0xE9 is e-acute; 0x81 and 0x8D are no character at all.
  DbfLayout layout;
  // Each record is 21 bytes: 1 for the deletion flag, 12 for TEXT and 8 for OTHER. That gives the
  // offsets below: 1 and 13 in the first record, 21 + 13 in the second.
  layout.columns = {{"TEXT", 'C', 12, 0}, {"OTHER", 'C', 8, 0}};
  layout.rows = {{"caf\xe9 \x81\x8d!", "x"}, {"plain", "y"}};
  const std::string path = dir_.file("cp.dbf");
  writeFile(path, dbfBytes(layout));
  // The layout leaves the language byte 0, so the code page comes from this file alone.
  writeFile(dir_.file("cp.cpg"), "1252\n");
  const std::string before = readFile(path);

  auto t = newTable();
  ASSERT_TRUE(open(t.get(), path));
  const std::string text = cellText(t.get(), 0, 0);
  // The single byte 0xE9 becomes two in UTF-8, so the six bytes are caf, C3 A9 and the space.
  EXPECT_EQ(text.substr(0, 6), "caf\xc3\xa9 ");
  ASSERT_TRUE(startEditing(t.get()));
  ASSERT_TRUE(setText(t.get(), 1, 1, "\xc3\xa9t\xc3\xa9"));       // representable: written as 3 bytes
  ASSERT_TRUE(setText(t.get(), 1, 0, "\xe2\x98\x83"));            // a snowman has no CP1252 byte
  ASSERT_TRUE(stopEditing(t.get(), true));
  const std::string after = records(readFile(path));
  // OTHER in the same record was changed, yet 0x81 and 0x8D, which have no character, must be
  // written back as they were.
  EXPECT_EQ(after.substr(1, 12), records(before).substr(1, 12)) << "untouched cell keeps its bytes";
  EXPECT_EQ(after.substr(13, 8), std::string("?       "));
  EXPECT_EQ(after.substr(21 + 13, 8), std::string("\xe9t\xe9     "));
  EXPECT_EQ(readFile(dir_.file("cp.cpg")), "1252\n");
  EXPECT_EQ(cellText(t.get(), 1, 1), "\xc3\xa9t\xc3\xa9");
  // A copy keeps the code page and says so beside itself.
  ASSERT_TRUE(saveAs(t.get(), dir_.file("copy.dbf")));
  EXPECT_EQ(readFile(dir_.file("copy.cpg")), "1252\n");
  EXPECT_EQ(records(readFile(dir_.file("copy.dbf"))), after);
}

TEST_F(TableFilesTest, BytesThatAreNotUtf8SurviveAUtf8Table) {
  DbfLayout layout;
  layout.columns = {{"TEXT", 'C', 6, 0}, {"N", 'N', 3, 0}};
  // The literal is split because b is a hex digit and would otherwise be read as part of the
  // escape before it.
  layout.rows = {{"a\xff\xfe" "b", "1"}};
  const std::string path = dir_.file("raw.dbf");
  writeFile(path, dbfBytes(layout));
  const std::string before = readFile(path);
  auto t = newTable();
  ASSERT_TRUE(open(t.get(), path));
  ASSERT_TRUE(startEditing(t.get()));
  ASSERT_TRUE(setCell(t.get(), 1, 0, i4(2)));
  ASSERT_TRUE(stopEditing(t.get(), true));
  // The flag and the six bytes of TEXT make 7; N behind them changed from 1 to 2.
  EXPECT_EQ(records(readFile(path)).substr(0, 7), records(before).substr(0, 7));
}

TEST_F(TableFilesTest, Utf8TextRoundTrips) {
  const std::string path = dir_.file("utf8.dbf");
  const std::string words[] = {"\xce\xb7\xce\xb5\xce\xbb\xce\xbb\xce\xbf", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e",
                               "\xf0\x9f\x8c\x8d globe", ""};
  auto t = newTable();
  ASSERT_TRUE(createNew(t.get(), path));
  // Width 1 forces widening: the first word alone takes 10 bytes, five letters of two each.
  ASSERT_TRUE(appendField(t.get(), newField("\xc3\xa9t\xc3\xa9", gvSTRING, 1).get()));
  for (LONG r = 0; r < 4; ++r) {
    ASSERT_TRUE(appendRow(t.get()));
    ASSERT_TRUE(setText(t.get(), 0, r, words[r]));
  }
  ASSERT_TRUE(stopEditing(t.get(), true));
  ASSERT_TRUE(close(t.get()));
  auto again = newTable();
  ASSERT_TRUE(open(again.get(), path));
  EXPECT_EQ(name(field(again.get(), 0).get()), "\xc3\xa9t\xc3\xa9");
  for (LONG r = 0; r < 4; ++r) EXPECT_EQ(cellText(again.get(), 0, r), words[r]) << r;
  EXPECT_EQ(readFile(path)[29], '\0');
  EXPECT_EQ(readFile(dir_.file("utf8.cpg")), "UTF-8");
}

// Identifiers beyond 32 bits in a numeric column without decimals: read as
// exact doubles and written back unchanged, never as a saturated integer.
TEST_F(TableFilesTest, WholeNumbersBeyond32BitsSurviveEditing) {
  DbfLayout layout;
  layout.columns = {{"ID", 'N', 15, 0}};
  layout.rows = {{"    12345678901"}, {"   -98765432109"}, {"             42"}};
  const std::string path = dir_.file("ids.dbf");
  writeFile(path, dbfBytes(layout));
  const std::string before = readFile(path);
  auto t = newTable();
  ASSERT_TRUE(open(t.get(), path));
  EXPECT_EQ(type(field(t.get(), 0).get()), gvINTEGER);
  Variant big = cell(t.get(), 0, 0);
  // 12345678901 is above 2147483647, so the cell is a double even in an integer column; 42 below
  // still fits VT_I4.
  ASSERT_EQ(big.type(), VT_R8);
  EXPECT_EQ(big.get()->dblVal, 12345678901.0);
  EXPECT_EQ(cell(t.get(), 0, 2).type(), VT_I4);
  ASSERT_TRUE(startEditing(t.get()));
  ASSERT_TRUE(appendRow(t.get()));
  // Written out, -7900000000000 has 14 characters and fits the width of 15, so the column need not
  // widen.
  ASSERT_TRUE(setCell(t.get(), 0, 3, r8(-7.9e12)));
  ASSERT_TRUE(stopEditing(t.get(), true));
  // Three old records of 16 bytes, one flag and a cell of 15, make 48. A wider column would shift
  // them, so this also shows that the width stayed.
  EXPECT_EQ(records(readFile(path)).substr(0, 48), records(before).substr(0, 48));
  EXPECT_EQ(cell(t.get(), 0, 1).get()->dblVal, -98765432109.0);
  EXPECT_EQ(cell(t.get(), 0, 3).get()->dblVal, -7.9e12);
}

TEST_F(TableFilesTest, LyingOrDamagedFilesAreRefusedWith801) {
  DbfLayout good;
  good.columns = {{"NAME", 'C', 10, 0}, {"NUM", 'N', 5, 0}};
  good.rows = {{"hello", "   42"}, {"world", "    7"}};
  // 97 bytes of header (32 + 2 * 32 + 1), two records of 16 and the end mark: 130 bytes. Cutting
  // at 50 falls inside the first column entry, cutting at 110 inside the first record.
  const std::string goodBytes = dbfBytes(good);
  // Works on a fresh copy, so a file made here differs from the good one only in what the change
  // sets.
  auto with = [&](auto change) {
    DbfLayout l = good;
    change(l);
    return dbfBytes(l);
  };
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"a header cut short", goodBytes.substr(0, 50)},
      {"records cut short", goodBytes.substr(0, 110)},
      {"more records than the file holds", with([](DbfLayout& l) { l.records = 1000000; })},
      {"the largest record count", with([](DbfLayout& l) { l.records = 0x7fffffff; })},
      {"header length beyond the file", with([](DbfLayout& l) { l.headerLength = 60000; })},
      {"header length below 32", with([](DbfLayout& l) { l.headerLength = 20; })},
      {"record length shorter than the fields", with([](DbfLayout& l) { l.recordLength = 3; })},
      {"record length 0", with([](DbfLayout& l) { l.recordLength = 0; })},
      {"record length past the file", with([](DbfLayout& l) { l.recordLength = 65535; })},
      {"4 KB of noise", std::string(4096, '\0').replace(0, 4096, [] {
         std::string s;
         for (int i = 0; i < 4096; ++i) s += static_cast<char>((i * 7919 + 13) & 0xFF);
         return s;
       }())},
      {"a UTF-8 byte order mark", "\xef\xbb\xbf"},
      {"fields of no width (cells without bytes)", with([](DbfLayout& l) {
         // A record is then its flag byte alone, so 2 bytes of records claim 200 cells.
         l.columns = std::vector<DbfColumn>(100, DbfColumn{"Z", 'C', 0, 0});
         l.rows.assign(2, {});
       })},
  };
  for (const Case& c : cases) {
    const std::string path = dir_.file("bad.dbf");
    writeFile(path, c.bytes);
    auto t = newTable();
    RecordingCallback callback;
    EXPECT_FALSE(open(t.get(), path, &callback)) << c.what;
    EXPECT_EQ(callback.errorCodes(), std::vector<long>{801}) << c.what;
    EXPECT_EQ(rows(t.get()), 0) << c.what;
    // The call to rows just before replaced the 801 with 6, since the table never opened; the 801
    // itself is taken from the callback.
    EXPECT_EQ(lastError(t.get()), 6) << c.what << ": not open";
  }
  // The good file itself opens.
  writeFile(dir_.file("good.dbf"), goodBytes);
  // Opening the unchanged layout shows that the refusals above do not come from the way dbfBytes
  // builds a file.
  auto t = newTable();
  ASSERT_TRUE(open(t.get(), dir_.file("good.dbf")));
  EXPECT_EQ(cell(t.get(), 1, 0).get()->lVal, 42);
}

TEST_F(TableFilesTest, OnlyRegularFilesOpenAndNothingWaitsForAWriter) {
  const std::string fifo = dir_.file("pipe.dbf");
  // Opening a pipe for reading normally blocks until something opens it for writing. Nothing does
  // here, so an open that waited would hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(dir_.file("folder.dbf").c_str(), 0700), 0);
  for (const std::string& path : {fifo, dir_.file("folder.dbf")}) {
    auto t = newTable();
    EXPECT_FALSE(open(t.get(), path)) << path;
    EXPECT_EQ(lastError(t.get()), 801) << path;
  }
}

TEST_F(TableFilesTest, AFileCutUnderAnOpenTableFailsCleanly) {
  const std::string path = dir_.file("s.dbf");
  writeSampleTable(path);
  auto t = newTable();
  ASSERT_TRUE(open(t.get(), path));
  ASSERT_EQ(::truncate(path.c_str(), 140), 0);  // the header and part of the first record
  // Cells are read from the file on demand, so the cut only shows here, after an open that
  // succeeded.
  Variant v = cell(t.get(), 0, 2);
  EXPECT_EQ(v.type(), VT_EMPTY);
  EXPECT_EQ(lastError(t.get()), 801);
  EXPECT_FALSE(startEditing(t.get()));
  EXPECT_EQ(lastError(t.get()), 801);
  EXPECT_FALSE(editing(t.get()));
}

}  // namespace
}  // namespace gv::test

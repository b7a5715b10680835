// dBase tables whose header disagrees with itself or with the file, odd
// cell texts, and text in other code pages, opened through gvTable. The
// base table (tests/data/bad/dbf/good.dbf) has NAME C(10), COUNT N(6),
// VALUE N(10,3), WHEN D and the rows alpha 1 1.5 20130102, beta -20 2.25
// 19991231, gamma 300 -3.125 20000229.
#include <vector>

#include "bad_input_test.h"
#include "gv/typelib/gvtable.h"
#include "test_variants.h"

namespace gv::test {
namespace {

using gv::platform::Bstr;
using gv::platform::ComPtr;

struct Cell {
  LONG field, row;
  const char* text;  // expected text, or nullptr for a number
  double number = 0;
};

struct DbfCase {
  const char* fixture;
  long code;  // 0: the table opens
  LONG rows = 0, fields = 0;
  std::vector<Cell> cells = {};
  const char* firstFieldName = "NAME";
  // Applying no edits must give every record back byte for byte (text in
  // its code page included; the header takes the day of the save, and a
  // date column becomes numeric).
  bool rewritesItself = false;
};
void PrintTo(const DbfCase& c, std::ostream* out) { *out << c.fixture; }

const std::vector<Cell> kGoodCells = {
    {0, 0, "alpha"}, {1, 1, nullptr, -20}, {2, 2, nullptr, -3.125}, {3, 0, nullptr, 20130102}};

const DbfCase kDbfCases[] = {
    {"good.dbf", 0, 3, 4, kGoodCells, "NAME", true},
    // Header length shorter than its field descriptors, or beyond the file.
    {"header-length-short.dbf", 801},
    {"header-length-beyond-file.dbf", 801},
    // Visual FoxPro's 263 bytes after the descriptors: records start at the header length.
    {"header-length-backlink.dbf", 0, 3, 4, kGoodCells},
    // Fields that do not fit the record length.
    {"record-length-short.dbf", 801},
    // Bytes after the fields of each record belong to no field.
    {"record-length-long.dbf", 0, 3, 4, kGoodCells},
    {"record-count-beyond-file.dbf", 801},
    {"record-count-negative.dbf", 801},
    // Fewer records promised than held: what follows is not read.
    {"record-count-short.dbf", 0, 2, 4, {{0, 1, "beta"}}},
    {"truncated-record.dbf", 801},
    // The end-of-file marker 0x1A is optional.
    {"no-end-marker.dbf", 0, 3, 4, kGoodCells},
    // Numbers padded with NUL bytes instead of blanks (written so by some tools).
    {"nul-padded-numbers.dbf", 0, 3, 4, {{1, 0, nullptr, 12}, {2, 1, nullptr, 0}}},
    // '*' fills a number that did not fit: no value, read as 0.
    {"star-filled-numbers.dbf", 0, 3, 4, {{1, 0, nullptr, 0}, {2, 2, nullptr, 0}, {1, 1, nullptr, -20}}},
    // Blank and NUL-filled dates: no date, read as 0.
    {"empty-dates.dbf", 0, 3, 4, {{3, 0, nullptr, 0}, {3, 1, nullptr, 0}, {3, 2, nullptr, 20000229}}},
    // A name filling all 11 bytes, without its terminating NUL.
    {"eleven-character-name.dbf", 0, 3, 4, kGoodCells, "ELEVENCHARS"},
    // A field of width 0 would give cells without bytes.
    {"field-width-zero.dbf", 801},
    // Code pages: the .cpg, else the language byte (87: Windows ANSI), else
    // UTF-8, with each byte that is no UTF-8 read as Windows ANSI.
    {"latin1-language-byte.dbf", 0, 2, 4, {{0, 0, "Z\u00fcrich"}, {0, 1, "\u00c6r\u00f8"}}, "NAME", true},
    {"latin1-cpg.dbf", 0, 2, 4, {{0, 0, "Z\u00fcrich"}, {0, 1, "\u00c6r\u00f8"}}, "NAME", true},
    {"latin1-no-hint.dbf", 0, 2, 4, {{0, 0, "Z\u00fcrich"}, {0, 1, "\u00c6r\u00f8"}}, "NAME", true},
    {"utf8-cpg.dbf", 0, 2, 4, {{0, 0, "Z\u00fcrich"}, {0, 1, "\u00c6r\u00f8"}}, "NAME", true},
    {"utf8-no-hint.dbf", 0, 2, 4, {{0, 0, "Z\u00fcrich"}, {0, 1, "\u00c6r\u00f8"}}, "NAME", true},
    {"cpg-unknown.dbf", 0, 2, 4, {{0, 0, "Z\u00fcrich"}}, "NAME", true},
};

class DbfCases : public BadInputTest<DbfCase> {};

TEST_P(DbfCases, OpenGivesItsCodeOrItsCells) {
  const DbfCase& c = GetParam();
  const std::string path = copy(std::string("dbf/") + c.fixture, c.fixture);
  const std::string cpg = std::string(c.fixture).substr(0, std::string(c.fixture).size() - 4) + ".cpg";
  if (!readFile(bad("dbf/" + cpg)).empty()) copy("dbf/" + cpg, cpg);
  auto table = make<IgvTable>("Gvtable.gvTable");
  VARIANT_BOOL ok = -7;
  ASSERT_EQ(table->Open(Bstr(path).get(), nullptr, &ok), S_OK);
  const bool opened = succeeded(ok);
  EXPECT_EQ(lastError(table.get()), c.code);
  LONG rows = -1, fields = -1;
  table->get_NumRows(&rows);
  table->get_NumFields(&fields);
  if (c.code != 0) {
    EXPECT_FALSE(opened);
    EXPECT_EQ(rows, 0) << "a failed open is no empty table";
    EXPECT_EQ(fields, 0);
    ok = -7;
    table->StartEditingTable(nullptr, &ok);
    EXPECT_FALSE(succeeded(ok)) << "nothing to edit or save";
    return;
  }
  ASSERT_TRUE(opened);
  EXPECT_EQ(rows, c.rows);
  EXPECT_EQ(fields, c.fields);
  ComPtr<IgvField> first;
  table->get_Field(0, first.put());
  ASSERT_TRUE(first);
  Bstr name;
  first->get_Name(name.out());
  EXPECT_EQ(name.utf8(), c.firstFieldName);
  for (const Cell& cell : c.cells) {
    VARIANT v;
    VariantInit(&v);
    table->get_CellValue(cell.field, cell.row, &v);
    gv::platform::Variant value = gv::platform::Variant::attach(v);
    if (cell.text) {
      ASSERT_EQ(value.type(), VT_BSTR) << cell.field << "," << cell.row;
      EXPECT_EQ(gv::platform::bstrToUtf8(value.get()->bstrVal), cell.text) << cell.field << "," << cell.row;
    } else {
      EXPECT_EQ(number(*value.get()), cell.number) << cell.field << "," << cell.row;
    }
  }
  EXPECT_EQ(lastError(table.get()), 0);
  if (c.rewritesItself) {
    const std::string before = readFile(path);
    ok = -7;
    table->StartEditingTable(nullptr, &ok);
    ASSERT_TRUE(succeeded(ok));
    table->StopEditingTable(-1, nullptr, &ok);
    EXPECT_TRUE(succeeded(ok));
    const std::string after = readFile(path);
    const std::size_t records = 32 + 32 * static_cast<std::size_t>(c.fields) + 1;
    ASSERT_GE(after.size(), records);
    EXPECT_EQ(after.substr(records), before.substr(records));
    keep(path);  // rewritten on purpose
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DbfCases, ::testing::ValuesIn(kDbfCases),
                         [](const auto& info) { return caseName(info.param.fixture); });

}  // namespace
}  // namespace gv::test

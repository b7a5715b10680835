// Independent readers (shapelib's dbfdump, GDAL's ogrinfo) read what the
// table writes with the same values.
#include <map>
#include <sstream>

#include "table_test_support.h"

namespace gv::test {
namespace {

// Writes one small table and lets two outside command line programs print it. Each printout is
// parsed into rows of column name and text, and both must equal the same expected_ rows, so an
// error made alike in writing and in reading back cannot go unnoticed. A test is skipped when its
// program is not installed.
class TableInteropTest : public TableTest {
 protected:
  static bool have(const char* tool) { return runCommand(std::string("command -v ") + tool + " >/dev/null") == 0; }

  // rows x columns of text as a reader printed them, "COLUMN=value".
  using Rows = std::vector<std::map<std::string, std::string>>;

  // Removes spaces at both ends and a carriage return at the back; text of spaces only becomes
  // empty.
  static std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
    std::size_t start = s.find_first_not_of(' ');
    return start == std::string::npos ? "" : s.substr(start);
  }

  // dbfdump -m: "Record: N" then "NAME: value" per column.
  static Rows dbfdumpRows(const std::string& out) {
    Rows rows;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("Record:", 0) == 0) {
        rows.emplace_back();
      } else if (!rows.empty()) {
        // Lines before the first record never get here. Splitting at the first colon and space
        // keeps a later one inside the value.
        const std::size_t colon = line.find(": ");
        if (colon != std::string::npos) rows.back()[line.substr(0, colon)] = trimmed(line.substr(colon + 2));
      }
    }
    return rows;
  }

  // ogrinfo -al -q: "OGRFeature(layer):N" then "  NAME (Type) = value".
  static Rows ogrRows(const std::string& out, std::map<std::string, std::string>* types) {
    Rows rows;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("OGRFeature(", 0) == 0) {
        rows.emplace_back();
      } else if (!rows.empty()) {
        // For a line such as COUNT (Integer) = 1 the name is COUNT, the type Integer and the value
        // 1; the offsets 2 and 4 step over the two marks searched for here. Lines without both
        // marks are passed over.
        const std::size_t open = line.find(" ("), equals = line.find(") = ");
        if (open == std::string::npos || equals == std::string::npos) continue;
        const std::string name = trimmed(line.substr(0, open));
        rows.back()[name] = line.substr(equals + 4);
        (*types)[name] = line.substr(open + 2, equals - open - 2);
      }
    }
    return rows;
  }

  // A table with text (UTF-8 among it), integers, doubles, a long name and
  // a double column of Precision 0.
  std::string writeTable() {
    // The checks below are EXPECT and not ASSERT, because a fatal GoogleTest assertion needs a
    // function that returns void.
    const std::string path = dir_.file("interop.dbf");
    auto t = newTable();
    EXPECT_TRUE(createNew(t.get(), path));
    EXPECT_TRUE(appendField(t.get(), newField("NAME", gvSTRING, 4).get()));
    EXPECT_TRUE(appendField(t.get(), newField("COUNT", gvINTEGER, 6).get()));
    EXPECT_TRUE(appendField(t.get(), newField("VALUE", gvDOUBLE, 10, 3).get()));
    // The name has 12 characters, but the readers are expected to see only the first 10,
    // LONGERNAME. Precision 0 is still written with one decimal.
    EXPECT_TRUE(appendField(t.get(), newField("LONGERNAME12", gvDOUBLE, 8, 0).get()));
    const char* names[] = {"alpha", "b\xc3\xa9ta", "\xe6\x97\xa5\xe6\x9c\xac"};
    const LONG counts[] = {1, -20, 300000};
    const double values[] = {1.5, 2.25, -3.125};
    for (LONG r = 0; r < 3; ++r) {
      EXPECT_TRUE(appendRow(t.get()));
      EXPECT_TRUE(setText(t.get(), 0, r, names[r]));
      EXPECT_TRUE(setCell(t.get(), 1, r, i4(counts[r])));
      EXPECT_TRUE(setCell(t.get(), 2, r, r8(values[r])));
      EXPECT_TRUE(setCell(t.get(), 3, r, r8(values[r] * 10)));
    }
    EXPECT_TRUE(stopEditing(t.get(), true));
    return path;
  }

  // VALUE shows its three decimals. LONGERNAME holds ten times VALUE with one decimal, and -31.25,
  // an exact tie in binary, is rounded to the even digit: -31.2.
  const std::vector<std::map<std::string, std::string>> expected_ = {
      {{"NAME", "alpha"}, {"COUNT", "1"}, {"VALUE", "1.500"}, {"LONGERNAME", "15.0"}},
      {{"NAME", "b\xc3\xa9ta"}, {"COUNT", "-20"}, {"VALUE", "2.250"}, {"LONGERNAME", "22.5"}},
      {{"NAME", "\xe6\x97\xa5\xe6\x9c\xac"}, {"COUNT", "300000"}, {"VALUE", "-3.125"}, {"LONGERNAME", "-31.2"}},
  };
};

TEST_F(TableInteropTest, DbfdumpReadsTheSameValues) {
  if (!have("dbfdump")) GTEST_SKIP() << "dbfdump (Debian shapelib) is not installed";
  const std::string path = writeTable();
  std::string out;
  ASSERT_EQ(runCommand("dbfdump -m -r '" + path + "'", &out), 0);
  EXPECT_EQ(dbfdumpRows(out), expected_) << out;
}

TEST_F(TableInteropTest, OgrinfoReadsTheSameValuesAndTypes) {
  if (!have("ogrinfo")) GTEST_SKIP() << "ogrinfo (Debian gdal-bin) is not installed";
  const std::string path = writeTable();
  std::string out;
  // Messages on the error stream are joined in, so they appear when the comparison of the rows
  // fails.
  ASSERT_EQ(runCommand("ogrinfo -ro -al -q '" + path + "' 2>&1", &out), 0);
  std::map<std::string, std::string> types;
  Rows rows = ogrRows(out, &types);
  // OGR prints reals with the column's decimals: the same texts.
  EXPECT_EQ(rows, expected_) << out;
  EXPECT_EQ(types["NAME"], "String");
  EXPECT_EQ(types["COUNT"], "Integer");
  EXPECT_EQ(types["VALUE"], "Real");
}

}  // namespace
}  // namespace gv::test

// Saving: what each value becomes in the file, progress, and a failed apply
// leaving the old file as it was.
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <cmath>

#include "table_test_support.h"

namespace gv::test {
namespace {

// Saved values are checked through a second table object, so they come from the file and not from
// the memory of the table that wrote it.
class TableSaveTest : public TableTest {
 protected:
  // Reopens path and returns cell (field, row) as text, whatever its type.
  std::string reread(const std::string& path, LONG f, LONG r) {
    auto t = newTable();
    if (!open(t.get(), path)) return "<no table>";
    Variant v = cell(t.get(), f, r);
    switch (v.type()) {
      // The mark in front carries the type: '42', i42 and d42 are a text, an integer and a double,
      // so one comparison checks type and value.
      case VT_BSTR: return "'" + gv::platform::bstrToUtf8(v.get()->bstrVal) + "'";
      case VT_I4: return "i" + std::to_string(v.get()->lVal);
      case VT_R8: {
        char text[64];
        // Seventeen digits tell any two doubles apart, so a rounding made in the file shows up in
        // the text.
        std::snprintf(text, sizeof text, "d%.17g", v.get()->dblVal);
        return text;
      }
      default: return "vt" + std::to_string(v.type());
    }
  }
};

TEST_F(TableSaveTest, SampleTableReadsBackWithItsTypes) {
  const std::string path = dir_.file("sample.dbf");
  writeSampleTable(path);
  auto t = newTable();
  ASSERT_TRUE(open(t.get(), path));
  EXPECT_FALSE(editing(t.get()));
  EXPECT_EQ(fields(t.get()), 3);
  EXPECT_EQ(rows(t.get()), 3);
  EXPECT_EQ(type(field(t.get(), 0).get()), gvSTRING);
  EXPECT_EQ(type(field(t.get(), 1).get()), gvINTEGER);
  EXPECT_EQ(type(field(t.get(), 2).get()), gvDOUBLE);
  EXPECT_EQ(cellText(t.get(), 0, 1), "beta");
  EXPECT_EQ(cell(t.get(), 1, 2).get()->lVal, 300);
  // Exact comparison is sound here: -3.125 has a finite binary form and fits the column's three
  // decimals.
  EXPECT_EQ(cell(t.get(), 2, 2).get()->dblVal, -3.125);
  EXPECT_EQ(lastError(t.get()), 0);
  // The new table says its text is UTF-8.
  EXPECT_EQ(readFile(dir_.file("sample.cpg")), "UTF-8");
}

// Each case has a row of its own and sets one cell at most; the row's other cells stay absent and
// are written as such.
TEST_F(TableSaveTest, ValuesAreConvertedToTheirColumnOnSaving) {
  const std::string path = dir_.file("conv.dbf");
  auto t = newTable();
  ASSERT_TRUE(createNew(t.get(), path));
  ASSERT_TRUE(appendField(t.get(), newField("S", gvSTRING, 12, 2).get()));
  ASSERT_TRUE(appendField(t.get(), newField("I", gvINTEGER, 8).get()));
  ASSERT_TRUE(appendField(t.get(), newField("D", gvDOUBLE, 10, 0).get()));
  // 7 is cast in to reach the handling of an unlisted type. The column comes back as an integer
  // with its three decimals dropped.
  ASSERT_TRUE(appendField(t.get(), newField("SEVEN", static_cast<gvFieldType>(7), 6, 3).get()));
  struct Case {
    const char* what;
    LONG field;
    VARIANT value;  // VT_EMPTY: left absent
    std::string read;
  };
  // Declared before cases, so it is destroyed after the variants that were built with it.
  std::vector<Bstr> keep;
  VARIANT absent;
  VariantInit(&absent);
  // Text going into a number column is read up to the first character that does not fit: 42abc
  // gives 42 and 2.5e1xyz gives 25. A double loses its fraction towards zero, so -7.9 gives -7 and
  // not -8. 12.25 with one decimal is written as 12.2, whose nearest double prints as
  // 12.199999999999999.
  Case cases[] = {
      {"text to text", 0, text("  padded", keep), "'padded'"},
      {"integer to text", 0, i4(-42), "'-42'"},
      {"double to text with the precision", 0, r8(3.14159), "'3.14'"},
      {"absent to text", 0, absent, "''"},
      {"42abc to integer", 1, text("42abc", keep), "i42"},
      {"double to integer truncates", 1, r8(-7.9), "i-7"},
      {"absent to integer", 1, absent, "i0"},
      {"text to double", 2, text("2.5e1xyz", keep), "d25"},
      {"precision 0 writes one decimal", 2, r8(12.25), "d12.199999999999999"},
      {"type 7 is an integer column", 3, r8(9.75), "i9"},
  };
  LONG row = 0;
  for (const Case& c : cases) {
    ASSERT_TRUE(appendRow(t.get()));
    // Skipping the call leaves the cell unset, which is not the same as storing an empty value in
    // it.
    if (c.value.vt != VT_EMPTY) {
      ASSERT_TRUE(setCell(t.get(), c.field, row, c.value)) << c.what;
    }
    ++row;
  }
  ASSERT_TRUE(stopEditing(t.get(), true));
  ASSERT_TRUE(close(t.get()));
  row = 0;
  // Rows were appended in the order of cases, so counting along finds each case's row again.
  for (const Case& c : cases) EXPECT_EQ(reread(path, c.field, row++), c.read) << c.what;

  auto check = newTable();
  ASSERT_TRUE(open(check.get(), path));
  // The column was declared with precision 0; the file's header holds the one decimal that was
  // really written.
  EXPECT_EQ(precision(field(check.get(), 2).get()), 1);
  EXPECT_EQ(type(field(check.get(), 3).get()), gvINTEGER);
  EXPECT_EQ(precision(field(check.get(), 3).get()), 0);
}

// A column narrowed after its values were set: shapelib cuts what does
// not fit (keeping the leftmost characters) and the save goes on.
TEST_F(TableSaveTest, ValuesWiderThanTheirColumnAreCutNotRefused) {
  const std::string path = dir_.file("cut.dbf");
  auto t = newTable();
  ASSERT_TRUE(createNew(t.get(), path));
  // The widths start at 1 and the values are longer. The three pointers are kept because the
  // columns are narrowed through them later.
  auto i = newField("I", gvINTEGER, 1), d = newField("D", gvDOUBLE, 1, 2), s = newField("S", gvSTRING, 1);
  ASSERT_TRUE(appendField(t.get(), i.get()));
  ASSERT_TRUE(appendField(t.get(), d.get()));
  ASSERT_TRUE(appendField(t.get(), s.get()));
  ASSERT_TRUE(appendRow(t.get()));
  ASSERT_TRUE(setCell(t.get(), 0, 0, i4(123456)));
  ASSERT_TRUE(setCell(t.get(), 1, 0, r8(98.765)));
  ASSERT_TRUE(setText(t.get(), 2, 0, "\xc3\xa9\xc3\xa9\xc3\xa9"));
  // Setting 123456 widened the column from 1 to 6. The narrowing therefore has to come after the
  // values are set, or setting them would undo it.
  EXPECT_EQ(width(i.get()), 6);
  i->put_Width(3);
  d->put_Width(4);
  s->put_Width(3);
  ASSERT_TRUE(stopEditing(t.get(), true));
  // After the save the cells are read from the file. 123456 cut to three characters is 123, and
  // 98.765 written with two decimals and cut to four is 98.7. The text has three characters of two
  // bytes each, so a width of 3 holds one of them and half of the next, which is dropped.
  EXPECT_EQ(cell(t.get(), 0, 0).get()->lVal, 123);
  EXPECT_DOUBLE_EQ(cell(t.get(), 1, 0).get()->dblVal, 98.7);
  EXPECT_EQ(cellText(t.get(), 2, 0), "\xc3\xa9");  // never half a character
}

TEST_F(TableSaveTest, LongNameIsWrittenAsItsFirstTenCharacters) {
  const std::string path = dir_.file("names.dbf");
  auto t = newTable();
  ASSERT_TRUE(createNew(t.get(), path));
  ASSERT_TRUE(appendField(t.get(), newField("ABCDEFGHIJKL", gvSTRING, 3).get()));
  ASSERT_TRUE(appendField(t.get(), newField("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", gvSTRING, 3).get()));
  ASSERT_TRUE(stopEditing(t.get(), true));
  // Shortening a name is not treated as an error, so a caller who needs to know must compare the
  // names afterwards.
  EXPECT_EQ(lastError(t.get()), 0);
  ASSERT_EQ(fields(t.get()), 2);
  EXPECT_EQ(name(field(t.get(), 0).get()), "ABCDEFGHIJ");
  // Ten bytes of UTF-8 hold five of these characters; none is cut in half.
  EXPECT_EQ(name(field(t.get(), 1).get()), "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9");
}

// A table without fields keeps its rows (a shapefile's table has one row
// per shape whatever its columns).
TEST_F(TableSaveTest, RowsWithoutFieldsAreKept) {
  const std::string path = dir_.file("nofields.dbf");
  auto t = newTable();
  ASSERT_TRUE(createNew(t.get(), path));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(appendRow(t.get()));
  EXPECT_EQ(rows(t.get()), 3);
  ASSERT_TRUE(stopEditing(t.get(), true));
  EXPECT_FALSE(editing(t.get()));
  EXPECT_EQ(rows(t.get()), 3);
  EXPECT_EQ(fields(t.get()), 0);
  EXPECT_EQ(readFile(path).size(), 33u + 3u + 1u);  // header, three deletion flags, end mark
}

TEST_F(TableSaveTest, FieldOfWidthZeroIsWrittenOneWide) {
  const std::string path = dir_.file("w0.dbf");
  auto t = newTable();
  ASSERT_TRUE(createNew(t.get(), path));
  // Made directly, because newField would set a name and a width. This field keeps its defaults,
  // which include the name that the test reads back.
  ComPtr<IgvField> f;
  ASSERT_EQ(gv::platform::createInstance("Gvtable.gvField", f), S_OK);
  ASSERT_TRUE(appendField(t.get(), f.get()));
  ASSERT_TRUE(appendRow(t.get()));
  ASSERT_TRUE(stopEditing(t.get(), true));
  EXPECT_EQ(width(field(t.get(), 0).get()), 1);
  EXPECT_EQ(name(field(t.get(), 0).get()), "IgvField");
  EXPECT_EQ(rows(t.get()), 1);
}

TEST_F(TableSaveTest, ApplyRewritesTheOpenedTable) {
  const std::string path = dir_.file("s.dbf");
  writeSampleTable(path);
  auto t = newTable();
  ASSERT_TRUE(open(t.get(), path));
  ASSERT_TRUE(startEditing(t.get()));
  ASSERT_TRUE(setText(t.get(), 0, 0, "changed"));
  VARIANT_BOOL ok = -7;
  // Removes beta, so gamma moves up from row 2 to row 1.
  t->EditDeleteRow(1, &ok);
  ASSERT_TRUE(stopEditing(t.get(), true));
  EXPECT_FALSE(editing(t.get()));
  EXPECT_EQ(rows(t.get()), 2);  // read from the rewritten file
  EXPECT_EQ(cellText(t.get(), 0, 0), "changed");
  EXPECT_EQ(cellText(t.get(), 0, 1), "gamma");
  // No temporary file is left beside it.
  std::string listing;
  // The -A option lists names that begin with a dot too, so a hidden temporary file would also be
  // caught.
  runCommand("ls -A " + dir_.path(), &listing);
  EXPECT_EQ(listing, "s.cpg\ns.dbf\n");
}

TEST_F(TableSaveTest, FailedApplyKeepsTheOldFileAndEditMode) {
  const std::string path = dir_.file("s.dbf");
  writeSampleTable(path);
  const std::string before = readFile(path);
  auto t = newTable();
  ASSERT_TRUE(open(t.get(), path));
  ASSERT_TRUE(startEditing(t.get()));
  ASSERT_TRUE(setText(t.get(), 0, 0, "lost?"));
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  // A privileged user can write despite mode 0444, so the apply would succeed and the test would
  // prove nothing.
  if (::access(path.c_str(), W_OK) == 0) GTEST_SKIP() << "running with rights that ignore file modes";
  RecordingCallback callback;
  EXPECT_FALSE(stopEditing(t.get(), true, &callback));
  EXPECT_EQ(callback.errorCodes(), std::vector<long>{806});
  EXPECT_EQ(lastError(t.get()), 806);
  EXPECT_TRUE(editing(t.get()));
  EXPECT_EQ(readFile(path), before);
  // The failed apply keeps the edits in memory, which is what lets the same call succeed once the
  // mode is restored.
  EXPECT_EQ(cellText(t.get(), 0, 0), "lost?");
  std::string listing;
  runCommand("ls -A " + dir_.path(), &listing);
  EXPECT_EQ(listing, "s.cpg\ns.dbf\n");
  // Writable again, the same edits apply.
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  EXPECT_TRUE(stopEditing(t.get(), true));
  EXPECT_EQ(cellText(t.get(), 0, 0), "lost?");
}

// A write that fails half-way (here: the file size limit, which binds
// every user) fails the apply the same way.
TEST_F(TableSaveTest, WriteFailureDuringApplyKeepsTheOldFile) {
  const std::string path = dir_.file("s.dbf");
  writeSampleTable(path);
  const std::string before = readFile(path);
  auto t = newTable();
  ASSERT_TRUE(open(t.get(), path));
  ASSERT_TRUE(startEditing(t.get()));
  // Makes the new file clearly larger than the old. A row takes 27 bytes, a deletion flag and
  // columns of 10, 6 and 10, so 50 rows add 1350 bytes while the limit leaves room for 10.
  for (LONG r = 0; r < 50; ++r) ASSERT_TRUE(appendRow(t.get()));
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit small = old;
  // Lowering the soft limit alone lets an ordinary process raise it again; a lowered hard limit
  // could not be undone.
  small.rlim_cur = before.size() + 10;
  // By default this signal ends the process. Ignored, it lets the write return an error that the
  // save can handle.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is kept and checked later, because the limit binds the whole process and must be
  // lifted before an assertion can report or leave the test.
  const bool applied = stopEditing(t.get(), true);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(applied);
  EXPECT_EQ(lastError(t.get()), 806);
  EXPECT_TRUE(editing(t.get()));
  EXPECT_EQ(readFile(path), before);
  std::string listing;
  runCommand("ls -A " + dir_.path(), &listing);
  EXPECT_EQ(listing, "s.cpg\ns.dbf\n");
  EXPECT_TRUE(stopEditing(t.get(), true));
  // The 3 sample rows and the 50 appended ones, so the failed attempt lost none.
  EXPECT_EQ(rows(t.get()), 53);
}

TEST_F(TableSaveTest, SaveAsWritesACopyAndOpensIt) {
  const std::string path = dir_.file("s.dbf");
  writeSampleTable(path);
  auto t = newTable();
  ASSERT_TRUE(open(t.get(), path));
  // An existing file is refused as a target, even when it is the table's own.
  EXPECT_FALSE(saveAs(t.get(), path));
  EXPECT_EQ(lastError(t.get()), 804);
  ASSERT_TRUE(saveAs(t.get(), dir_.file("copy.dbf")));  // from read mode: the file's own cells
  EXPECT_EQ(rows(t.get()), 3);
  EXPECT_EQ(cell(t.get(), 2, 1).get()->dblVal, 2.25);
  ASSERT_TRUE(startEditing(t.get()));
  ASSERT_TRUE(setCell(t.get(), 1, 0, i4(5)));
  // Saving from edit mode writes the edited cells, ends edit mode and moves the table to the new
  // file.
  ASSERT_TRUE(saveAs(t.get(), dir_.file("edited.dbf")));
  EXPECT_FALSE(editing(t.get()));
  EXPECT_EQ(cell(t.get(), 1, 0).get()->lVal, 5);
  // The copy the edits started from still holds 1, so they went to the new file alone.
  EXPECT_EQ(reread(dir_.file("copy.dbf"), 1, 0), "i1");
  EXPECT_EQ(readFile(dir_.file("edited.cpg")), "UTF-8");
}

TEST_F(TableSaveTest, NewTableAppliedWithStopEditingIsSavedUnderItsName) {
  const std::string path = dir_.file("fresh.dbf");
  auto t = newTable();
  ASSERT_TRUE(createNew(t.get(), path));
  ASSERT_TRUE(appendField(t.get(), newField("A", gvINTEGER, 3).get()));
  ASSERT_TRUE(appendRow(t.get()));
  ASSERT_TRUE(setCell(t.get(), 0, 0, i4(9)));
  // Discarding a new table empties it and keeps edit mode.
  ASSERT_TRUE(stopEditing(t.get(), false));
  // A new table has no file to fall back on, so discarding leaves it empty but ready for fresh
  // columns.
  EXPECT_TRUE(editing(t.get()));
  EXPECT_EQ(fields(t.get()), 0);
  ASSERT_TRUE(appendField(t.get(), newField("B", gvINTEGER, 3).get()));
  ASSERT_TRUE(appendRow(t.get()));
  ASSERT_TRUE(setCell(t.get(), 0, 0, i4(8)));
  ASSERT_TRUE(stopEditing(t.get(), true));
  EXPECT_FALSE(editing(t.get()));
  // Column B in first place shows that the discarded column A did not come back with the save.
  EXPECT_EQ(name(field(t.get(), 0).get()), "B");
  EXPECT_EQ(cell(t.get(), 0, 0).get()->lVal, 8);
}

TEST_F(TableSaveTest, LoadingAndSavingReportGrowingPercentages) {
  const std::string path = dir_.file("big.dbf");
  auto t = newTable();
  ASSERT_TRUE(createNew(t.get(), path));
  ASSERT_TRUE(appendField(t.get(), newField("A", gvINTEGER, 6).get()));
  ASSERT_TRUE(appendField(t.get(), newField("B", gvSTRING, 6).get()));
  // Two columns by 500 rows make 1000 cells, far more than there are whole percentages, so
  // repeated values would show if each cell reported. Column B stays unset and still counts.
  for (LONG r = 0; r < 500; ++r) {
    ASSERT_TRUE(appendRow(t.get()));
    ASSERT_TRUE(setCell(t.get(), 0, r, i4(r)));
  }
  RecordingCallback saving;
  t->put_Key(Bstr("big").get());
  ASSERT_TRUE(stopEditing(t.get(), true, &saving));
  // The percentages must rise strictly from above 0, so a repeated one or a report of 0 fails. The
  // ASSERT inside leaves the lambda alone, and the test goes on after it.
  auto checkRun = [](const RecordingCallback& cb, const char* message) {
    ASSERT_FALSE(cb.events.empty());
    long last = 0;
    for (const auto& e : cb.events) {
      EXPECT_FALSE(e.isError);
      EXPECT_EQ(e.message, message);
      EXPECT_EQ(e.key, "big");
      EXPECT_GT(e.number, last);
      last = e.number;
    }
    // With 1000 cells the last has index 999, and 999 * 100 / 1000 is 99 in whole numbers.
    EXPECT_EQ(last, 99);  // the last cell counts from 0
  };
  checkRun(saving, "Writing .dbf");
  RecordingCallback loading;
  // The save left the table in read mode, so this loads the file just written.
  ASSERT_TRUE(startEditing(t.get(), &loading));
  checkRun(loading, "Reading table into memory");
  EXPECT_EQ(cell(t.get(), 0, 499).get()->lVal, 499);
}

}  // namespace
}  // namespace gv::test

// Editing: index clamping, the values a cell takes, widening, deletion.
#include <cmath>

#include "table_test_support.h"

namespace gv::test {
namespace {

// Changes a table in memory and checks what the edits do to indexes, cells and field widths. Every
// test starts with a new, empty table that is already being edited, so none has to start editing
// or save. Edits report in two ways, a result of 1 or 0 and a last error code, and the code is
// read right after the call it belongs to because a later call may change it.
class TableEditTest : public TableTest {
 protected:
  // A failed assertion here makes GoogleTest skip the test body, so no test runs on a missing
  // table.
  void SetUp() override {
    table_ = newTable();
    ASSERT_TRUE(createNew(table_.get(), dir_.file("edit.dbf")));
  }
  ComPtr<IgvTable> table_;
};

TEST_F(TableEditTest, InsertIndexesAreClampedAndHandedBack) {
  IgvTable* t = table_.get();
  ASSERT_TRUE(appendField(t, newField("A", gvINTEGER, 4).get()));
  struct Case {
    LONG asked, placed;
  } cases[] = {{-5, 0}, {1000, 1}, {1, 1}, {0, 0}, {1000, 4}};
  // Each row is tagged with the index that was asked for, so the cells show the order afterwards:
  // -5 alone, then -5 1000, then -5 1 1000, then 0 -5 1 1000, and the last 1000 goes behind them
  // at index 4.
  for (const Case& c : cases) {
    LONG index = c.asked;
    ASSERT_TRUE(insertRow(t, index));
    EXPECT_EQ(index, c.placed) << "asked " << c.asked;
    ASSERT_TRUE(setCell(t, 0, index, i4(c.asked)));
  }
  EXPECT_EQ(rows(t), 5);
  // Rows in order: 0 (asked 0), -5, 1, 1000, 1000.
  const LONG expected[] = {0, -5, 1, 1000, 1000};
  for (LONG r = 0; r < 5; ++r) EXPECT_EQ(cell(t, 0, r).get()->lVal, expected[r]) << r;

  LONG at = -3;
  ASSERT_TRUE(insertField(t, newField("B", gvSTRING, 2).get(), at));
  EXPECT_EQ(at, 0);
  // B now stands before A, so two fields exist and 99 is clamped to 2, giving the order B, A, C.
  at = 99;
  ASSERT_TRUE(insertField(t, newField("C", gvSTRING, 2).get(), at));
  EXPECT_EQ(at, 2);
  EXPECT_EQ(name(field(t, 1).get()), "A");
  // The inserted columns hold absent cells; the old values moved with their column.
  EXPECT_EQ(cell(t, 1, 1).get()->lVal, -5);
  EXPECT_EQ(cell(t, 0, 1).type(), VT_EMPTY);
}

TEST_F(TableEditTest, AbsentCellReadsAsEmpty) {
  IgvTable* t = table_.get();
  ASSERT_TRUE(appendField(t, newField("A", gvINTEGER, 4).get()));
  ASSERT_TRUE(appendRow(t));
  // Starts as a filled integer, so VT_EMPTY afterwards can only come from the call.
  VARIANT v = i4(77);
  t->get_CellValue(0, 0, &v);
  EXPECT_EQ(v.vt, VT_EMPTY);
  EXPECT_EQ(lastError(t), 0);
  t->get_CellValue(1, 0, &v);
  EXPECT_EQ(lastError(t), 1);
  t->get_CellValue(0, 1, &v);
  EXPECT_EQ(lastError(t), 1);
}

TEST_F(TableEditTest, CellValuesAreNormalisedOrRefusedWithEight) {
  IgvTable* t = table_.get();
  ASSERT_TRUE(appendField(t, newField("A", gvSTRING, 40).get()));
  ASSERT_TRUE(appendRow(t));
  SHORT s = -12;
  LONG l = 123456;
  float f = 0.5f;
  double d = 2.75;
  Bstr text("by reference");
  BSTR textSlot = text.get();
  auto byRef = [](VARTYPE vt, void* target) {
    VARIANT v;
    VariantInit(&v);
    v.vt = static_cast<VARTYPE>(vt | VT_BYREF);
    v.byref = target;
    return v;
  };
  VARIANT date;
  VariantInit(&date);
  date.vt = VT_DATE;
  date.date = 45000.5;  // 15 March 2023, noon
  struct Case {
    const char* what;
    VARIANT value;
    VARTYPE stored;
  } cases[] = {
      {"VT_I2", i2(7), VT_I4},
      {"VT_I2 by reference", byRef(VT_I2, &s), VT_I4},
      {"VT_I4 by reference", byRef(VT_I4, &l), VT_I4},
      {"VT_R4", r4(1.25f), VT_R8},
      {"VT_R4 by reference", byRef(VT_R4, &f), VT_R8},
      {"VT_R8 by reference", byRef(VT_R8, &d), VT_R8},
      {"VT_BSTR by reference", byRef(VT_BSTR, &textSlot), VT_BSTR},
      {"VT_DATE", date, VT_BSTR},
  };
  // The stored type follows the value and not the column: this string column hands back VT_I4 and
  // VT_R8 as well.
  for (const Case& c : cases) {
    ASSERT_TRUE(setCell(t, 0, 0, c.value)) << c.what;
    EXPECT_EQ(cell(t, 0, 0).type(), c.stored) << c.what;
  }
  EXPECT_EQ(cellText(t, 0, 0), "3/15/2023 12:00:00 PM");
  ASSERT_TRUE(setCell(t, 0, 0, byRef(VT_I2, &s)));
  EXPECT_EQ(cell(t, 0, 0).get()->lVal, -12);

  VARIANT nullRef = byRef(VT_I4, nullptr);
  VARIANT empty;
  VariantInit(&empty);
  // The date is refused by reference although the same type is taken by value above.
  VARIANT refused[] = {boolean(true), empty, nullRef, byRef(VT_DATE, &d)};
  for (const VARIANT& v : refused) {
    EXPECT_FALSE(setCell(t, 0, 0, v)) << "vt " << v.vt;
    EXPECT_EQ(lastError(t), 8) << "vt " << v.vt;
  }
  EXPECT_EQ(cell(t, 0, 0).get()->lVal, -12);  // unchanged by the refusals
}

TEST_F(TableEditTest, ValuesWidenTheirField) {
  IgvTable* t = table_.get();
  struct Case {
    const char* what;
    gvFieldType type;
    LONG width, precision;
    VARIANT value;
    LONG widened;
  };
  std::vector<Bstr> keep;
  Case cases[] = {
      {"12 characters into width 10", gvSTRING, 10, 0, text("twelve chars", keep), 12},
      {"shorter text keeps the width", gvSTRING, 10, 0, text("short", keep), 10},
      {"UTF-8 text counts its bytes", gvSTRING, 1, 0, text("\xc3\xa9t\xc3\xa9", keep), 5},
      {"integer digits and sign", gvINTEGER, 2, 0, i4(-12345), 6},
      {"double with its precision", gvDOUBLE, 3, 2, r8(-1234.5), 8},
      {"double column writes one decimal at least", gvDOUBLE, 1, 0, r8(12.5), 4},
      {"double in a string column", gvSTRING, 1, 0, r8(12.5), 2},
  };
  for (const Case& c : cases) {
    // Each case puts its own field at the front, so column 0 is the one under test; the row made
    // in the first case serves all of them.
    LONG at = 0;
    auto f = newField("F", c.type, c.width, c.precision);
    ASSERT_TRUE(insertField(t, f.get(), at));
    if (rows(t) == 0) {
      ASSERT_TRUE(appendRow(t));
    }
    ASSERT_TRUE(setCell(t, 0, 0, c.value)) << c.what;
    // The width is read from the field object that was inserted, so widening has to reach that
    // object. Examples: -12345 needs five digits and a sign, 6; -1234.5 with two decimals is
    // -1234.50, 8.
    EXPECT_EQ(width(f.get()), c.widened) << c.what;
  }
}

TEST_F(TableEditTest, DeletingKeepsRowsAndFieldsInStep) {
  IgvTable* t = table_.get();
  ASSERT_TRUE(appendField(t, newField("A", gvINTEGER, 4).get()));
  ASSERT_TRUE(appendField(t, newField("B", gvINTEGER, 4).get()));
  for (LONG r = 0; r < 3; ++r) {
    ASSERT_TRUE(appendRow(t));
    ASSERT_TRUE(setCell(t, 0, r, i4(r)));
    ASSERT_TRUE(setCell(t, 1, r, i4(10 + r)));
  }
  // -7 is neither result, so a call that leaves ok alone would show.
  VARIANT_BOOL ok = -7;
  t->EditDeleteRow(1, &ok);
  EXPECT_EQ(ok, 1);
  t->EditDeleteRow(2, &ok);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(lastError(t), 1);
  t->EditDeleteField(0, nullptr, &ok);
  EXPECT_EQ(ok, 1);
  t->EditDeleteField(1, nullptr, &ok);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(lastError(t), 1);
  EXPECT_EQ(rows(t), 2);
  EXPECT_EQ(fields(t), 1);
  // B held 10, 11, 12; row 1 took the 11 with it, and deleting field 0 moved B to index 0.
  EXPECT_EQ(cell(t, 0, 0).get()->lVal, 10);
  EXPECT_EQ(cell(t, 0, 1).get()->lVal, 12);

  auto replacement = newField("R", gvDOUBLE, 8, 2);
  t->EditReplaceField(0, replacement.get(), nullptr, &ok);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(field(t, 0).get(), replacement.get());
  EXPECT_EQ(cell(t, 0, 1).get()->lVal, 12);  // cells stay
  t->EditReplaceField(1, replacement.get(), nullptr, &ok);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(lastError(t), 1);

  t->EditClear(&ok);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(rows(t), 0);
  EXPECT_EQ(fields(t), 0);
  EXPECT_TRUE(editing(t));
}

TEST_F(TableEditTest, NullArgumentsAreRefusedWithTwo) {
  IgvTable* t = table_.get();
  VARIANT_BOOL ok = -7;
  LONG index = 0;
  t->EditInsertField(nullptr, &index, nullptr, &ok);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(lastError(t), 2);
  // A missing index pointer fails the call itself with E_POINTER and leaves the result unwritten,
  // whereas a missing field above is an ordinary refusal with code 2.
  VARIANT_BOOL untouched = -7;
  EXPECT_EQ(t->EditInsertField(newField("A", gvSTRING, 1).get(), nullptr, nullptr, &untouched), E_POINTER);
  EXPECT_EQ(t->EditInsertRow(nullptr, &untouched), E_POINTER);
  EXPECT_EQ(untouched, -7);
  t->EditReplaceField(0, nullptr, nullptr, &ok);
  EXPECT_EQ(lastError(t), 1);  // the index is checked first
  EXPECT_EQ(fields(t), 0);
}

}  // namespace
}  // namespace gv::test

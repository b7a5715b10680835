// The table and field objects through IDispatch only, as a script drives
// them: names at their dispatch identifiers, optional arguments left out,
// in/out indexes by reference, results of 1 and 0.
#include <utility>

#include "dispatch_calls.h"
#include "table_test_support.h"

namespace gv::test {
namespace {

// Calls the table and field objects by member name, so each request passes through name lookup and
// argument conversion before it reaches the object. One test compares the identifiers behind the
// names; the other edits a copied table from open to close, and its calls depend on each other:
// the column inserted first shifts the later column indexes, and the values are read back after
// the save.
class TableDispatchTest : public TableTest {
 protected:
  Variant method(IDispatch* o, const char16_t* name, std::vector<VARIANT> args = {}) {
    return call(o, name, DISPATCH_METHOD, std::move(args));
  }
  Variant get(IDispatch* o, const char16_t* name, std::vector<VARIANT> args = {}) {
    return call(o, name, DISPATCH_PROPERTYGET, std::move(args));
  }
  // Any type but VT_BOOL gives -99, which matches neither 1 nor 0, so a result of the wrong type
  // fails the comparison. The raw boolVal is compared because success here is 1, not the usual
  // VARIANT_TRUE of -1.
  static SHORT flag(const Variant& v) { return v.type() == VT_BOOL ? v.get()->boolVal : -99; }
};

TEST_F(TableDispatchTest, EveryMemberHasItsDispatchIdentifier) {
  auto t = newTable();
  const std::pair<const char16_t*, DISPID> table[] = {
      {u"NumRows", 1},          {u"NumFields", 2},        {u"Field", 3},           {u"CellValue", 4},
      {u"EditingTable", 5},     {u"LastErrorCode", 6},    {u"ErrorMsg", 7},        {u"CdlgFilter", 8},
      {u"GlobalCallback", 9},   {u"Key", 10},             {u"Open", 11},           {u"CreateNew", 12},
      {u"SaveAs", 13},          {u"Close", 14},           {u"EditClear", 15},      {u"EditInsertField", 16},
      {u"EditReplaceField", 17}, {u"EditDeleteField", 18}, {u"EditInsertRow", 19}, {u"EditCellValue", 20},
      {u"StartEditingTable", 21}, {u"StopEditingTable", 22}, {u"EditDeleteRow", 23},
  };
  for (const auto& [name, id] : table) EXPECT_EQ(idOf(t.get(), name), id);
  auto f = newField("F", gvSTRING, 1);
  const std::pair<const char16_t*, DISPID> field[] = {
      {u"Name", 1}, {u"Width", 2}, {u"Precision", 3}, {u"Type", 4},
      {u"LastErrorCode", 5}, {u"ErrorMsg", 6}, {u"GlobalCallback", 7}, {u"Key", 8},
  };
  for (const auto& [name, id] : field) EXPECT_EQ(idOf(f.get(), name), id);
  Variant msg = get(t.get(), u"ErrorMsg", {i4(806)});
  EXPECT_EQ(gv::platform::bstrToUtf8(msg.get()->bstrVal), "Couldn't create .dbf file");
}

TEST_F(TableDispatchTest, AScriptEditsATableOfAnotherTool) {
  const std::string path = dir_.file("nc.dbf");
  writeFile(path, readFile(std::string(GV_TEST_DATA_DIR) + "/table/nc.dbf"));
  auto t = newTable();
  std::vector<Bstr> keep;
  EXPECT_EQ(flag(method(t.get(), u"Open", {text(path.c_str(), keep)})), 1);  // cBack left out
  EXPECT_EQ(get(t.get(), u"NumRows").get()->lVal, 100);
  EXPECT_EQ(flag(method(t.get(), u"StartEditingTable")), 1);

  // A new double column at the front, the index handed back by reference.
  auto f = newField("DENSITY", gvDOUBLE, 8, 2);
  // A negative index is clamped to the front, and the 0 actually used is written back through the
  // reference.
  LONG at = -4;
  EXPECT_EQ(flag(method(t.get(), u"EditInsertField", {dispatch(f.get()), byRef(&at)})), 1);
  EXPECT_EQ(at, 0);
  EXPECT_EQ(flag(method(t.get(), u"EditCellValue", {i4(0), i4(3), r8(12.345)})), 1);
  // With DENSITY in front, column 5 is the one that was column 4 before.
  EXPECT_EQ(flag(method(t.get(), u"EditCellValue", {i4(5), i4(0), text("Ashe County", keep)})), 1);
  // A boolean is no cell value: the call gives 0 and code 8, and the text set just before stays.
  EXPECT_EQ(flag(method(t.get(), u"EditCellValue", {i4(5), i4(0), boolean(true)})), 0);
  EXPECT_EQ(get(t.get(), u"LastErrorCode").get()->lVal, 8);
  // The table has 100 rows, numbered 0 to 99, so 1000 is clamped to 100 and the row is appended.
  LONG row = 1000;
  EXPECT_EQ(flag(method(t.get(), u"EditInsertRow", {byRef(&row)})), 1);
  EXPECT_EQ(row, 100);
  EXPECT_EQ(flag(method(t.get(), u"StopEditingTable")), 1);  // ApplyChanges defaults to true

  EXPECT_EQ(get(t.get(), u"EditingTable").get()->boolVal, 0);
  EXPECT_EQ(get(t.get(), u"NumRows").get()->lVal, 101);
  EXPECT_EQ(get(t.get(), u"NumFields").get()->lVal, 15);
  Variant v = get(t.get(), u"CellValue", {i4(0), i4(3)});
  ASSERT_EQ(v.type(), VT_R8);
  // 12.345 went in; the column's precision of 2 leaves 12.35 after the save.
  EXPECT_DOUBLE_EQ(v.get()->dblVal, 12.35);
  Variant name = get(t.get(), u"CellValue", {i4(5), i4(0)});
  ASSERT_EQ(name.type(), VT_BSTR);
  EXPECT_EQ(gv::platform::bstrToUtf8(name.get()->bstrVal), "Ashe County");
  Variant column = get(t.get(), u"Field", {i4(0)});
  ASSERT_EQ(column.type(), VT_DISPATCH);
  Variant columnName = get(column.get()->pdispVal, u"Name");
  EXPECT_EQ(gv::platform::bstrToUtf8(columnName.get()->bstrVal), "DENSITY");
  EXPECT_EQ(flag(method(t.get(), u"Close")), 1);
}

}  // namespace
}  // namespace gv::test

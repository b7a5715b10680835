// The grid objects through IDispatch only, as a script drives them: every
// member's name at its dispatch identifier, optional arguments left out,
// [out] arguments by reference, and results of 1 and 0.
#include <utility>

#include "dispatch_calls.h"
#include "objects_test_support.h"

namespace gv::test {
namespace {

// Adds nothing to the fixture. It gives these tests a suite name of their own.
class GridDispatchTest : public GridObjectTest {};

TEST_F(GridDispatchTest, EveryMemberHasItsDispatchIdentifier) {
  auto g = newGrid();
  // Late-bound clients may store the numbers instead of the names, so a member must keep its
  // identifier when others are added.
  const std::pair<const char16_t*, DISPID> grid[] = {
      {u"Header", 1},     {u"Value", 2},          {u"InRam", 3},      {u"Maximum", 4},    {u"Minimum", 5},
      {u"DataType", 6},   {u"Filename", 7},       {u"LastErrorCode", 8}, {u"ErrorMsg", 9}, {u"GlobalCallback", 10},
      {u"Key", 11},       {u"Open", 12},          {u"CreateNew", 13}, {u"Close", 14},     {u"Save", 15},
      {u"Clear", 16},     {u"ProjToCell", 17},    {u"CellToProj", 18}, {u"CdlgFilter", 19},
  };
  for (const auto& [name, id] : grid) EXPECT_EQ(idOf(g.get(), name), id);
  auto h = make<IgvHeader>("Gvraster.gvHeader");
  const std::pair<const char16_t*, DISPID> header[] = {
      {u"NumberCols", 1}, {u"NumberRows", 2},     {u"NodataValue", 3}, {u"dX", 4},        {u"dY", 5},
      {u"XllCenter", 6},  {u"YllCenter", 7},      {u"Projection", 8},  {u"Notes", 9},     {u"LastErrorCode", 10},
      {u"ErrorMsg", 11},  {u"GlobalCallback", 12}, {u"Key", 13},
  };
  for (const auto& [name, id] : header) EXPECT_EQ(idOf(h.get(), name), id);
  auto m = make<IgvESRIGridManager>("Gvraster.gvESRIGridManager");
  const std::pair<const char16_t*, DISPID> manager[] = {
      {u"LastErrorCode", 1}, {u"ErrorMsg", 2},      {u"GlobalCallback", 3},
      {u"CanUseESRIGrids", 4}, {u"DeleteESRIGrids", 5}, {u"IsESRIGrid", 6},
  };
  for (const auto& [name, id] : manager) EXPECT_EQ(idOf(m.get(), name), id);
}

TEST_F(GridDispatchTest, AScriptCreatesEditsSavesAndReopensAGrid) {
  // Holds the strings behind the text() arguments, so it has to live as long as the calls that use
  // them.
  std::vector<Bstr> keep;
  auto g = newGrid();
  auto h = make<IgvHeader>("Gvraster.gvHeader");
  call(h.get(), u"NumberCols", DISPATCH_PROPERTYPUT, {i4(4)});
  call(h.get(), u"NumberRows", DISPATCH_PROPERTYPUT, {i4(3)});
  call(h.get(), u"dX", DISPATCH_PROPERTYPUT, {text("10", keep)});  // coerced to the declared double
  call(h.get(), u"dY", DISPATCH_PROPERTYPUT, {r8(10)});
  call(h.get(), u"NodataValue", DISPATCH_PROPERTYPUT, {i4(-1)});

  const std::string path = dir_.file("s.bgd");
  // The initial value passes through the conversion to the cell type: 2.7 becomes 2 in a short
  // grid, which the read of cell (0, 0) confirms after reopening.
  Variant made = call(g.get(), u"CreateNew", DISPATCH_METHOD,
                      {text(path.c_str(), keep), dispatch(h.get()), i4(gvShort), r8(2.7)});
  EXPECT_EQ(made.type(), VT_BOOL);
  // The objects answer 1 for success, not the -1 of VARIANT_TRUE, so scripts and clients that
  // compare with 1 depend on it.
  EXPECT_EQ(made.get()->boolVal, 1);
  // In an indexed property put the new value comes last, after column and row. The text 12.7 is
  // stored as 12.
  call(g.get(), u"Value", DISPATCH_PROPERTYPUT, {i4(3), i4(2), text("12.7", keep)});
  // With no name given, the grid is saved to the file it was created with, which is why Open below
  // finds it under the same path.
  Variant saved = call(g.get(), u"Save", DISPATCH_METHOD, {});  // every argument left out
  EXPECT_EQ(saved.get()->boolVal, 1);
  call(g.get(), u"Close", DISPATCH_METHOD, {});

  // Leaving out the data type asks for detection, so the short type seen next comes from the file.
  Variant opened = call(g.get(), u"Open", DISPATCH_METHOD, {text(path.c_str(), keep)});
  EXPECT_EQ(opened.get()->boolVal, 1);
  Variant type = call(g.get(), u"DataType", DISPATCH_PROPERTYGET, {});
  EXPECT_EQ(type.get()->lVal, gvShort);
  Variant cell = call(g.get(), u"Value", DISPATCH_PROPERTYGET, {i4(3), i4(2)});
  EXPECT_EQ(cell.type(), VT_I2);
  EXPECT_EQ(cell.get()->iVal, 12);
  Variant other = call(g.get(), u"Value", DISPATCH_PROPERTYGET, {i4(0), i4(0)});
  EXPECT_EQ(other.get()->iVal, 2);

  LONG col = 0, row = 0;
  // Rows count down from the top while y grows upward. With three rows of height 10, y = 0 is the
  // bottom row, 2, and x = 30 is column 3. In the other direction, row 0 lies at (3 - 1) * 10 =
  // 20.
  call(g.get(), u"ProjToCell", DISPATCH_METHOD, {r8(30), r8(0), byRef(&col), byRef(&row)});
  EXPECT_EQ(col, 3);
  EXPECT_EQ(row, 2);
  double x = 0, y = 0;
  call(g.get(), u"CellToProj", DISPATCH_METHOD, {i4(1), i4(0), byRef(&x), byRef(&y)});
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 20);

  // The result is dropped on purpose: only the code it leaves behind matters. The call itself does
  // not fail.
  call(g.get(), u"Value", DISPATCH_PROPERTYGET, {i4(-1), i4(0)});
  Variant code = call(g.get(), u"LastErrorCode", DISPATCH_PROPERTYGET, {});
  EXPECT_EQ(code.get()->lVal, 1);
  // A property that takes an argument: it explains the code passed in, not the one recorded last.
  Variant message = call(g.get(), u"ErrorMsg", DISPATCH_PROPERTYGET, {i4(401)});
  EXPECT_EQ(gv::platform::bstrToUtf8(message.get()->bstrVal), "Grid is not initialized");

  Variant header = call(g.get(), u"Header", DISPATCH_PROPERTYGET, {});
  // The header arrives as an IDispatch inside the VARIANT, so a script can go on calling it by
  // name without knowing its interface.
  ASSERT_EQ(header.type(), VT_DISPATCH);
  Variant cols = call(header.get()->pdispVal, u"NumberCols", DISPATCH_PROPERTYGET, {});
  EXPECT_EQ(cols.get()->lVal, 4);
}

// What a script passes that a C++ client would not: a callback as an
// IDispatch argument, optional arguments marked missing, a VT_BOOL cell, an
// empty VARIANT for the header.
TEST_F(GridDispatchTest, CallbacksAndRefusalsThroughInvoke) {
  std::vector<Bstr> keep;
  const std::string path = dir_.file("f.bgd");
  writeGrid(path, gvFloat, 3, 2);
  RecordingCallback perCall, global;  // outlive the grid that holds one of them
  auto g = newGrid();
  call(g.get(), u"GlobalCallback", DISPATCH_PROPERTYPUT, {dispatch(&global)});
  // Arguments go by position, so the three in the middle must be marked missing for the callback
  // to land in the fifth place.
  Variant opened = call(g.get(), u"Open", DISPATCH_METHOD,
                        {text(path.c_str(), keep), missingArgument(), missingArgument(), missingArgument(),
                         dispatch(&perCall)});
  EXPECT_EQ(opened.get()->boolVal, 1);
  EXPECT_FALSE(perCall.percents().empty());
  // A callback given to one call replaces the global one for that call. Reports do not go to both.
  EXPECT_TRUE(global.events.empty());
  EXPECT_EQ(call(g.get(), u"Value", DISPATCH_PROPERTYGET, {i4(1), i4(1)}).type(), VT_R4);

  call(g.get(), u"Value", DISPATCH_PROPERTYPUT, {i4(0), i4(0), boolean(true)});
  EXPECT_EQ(call(g.get(), u"LastErrorCode", DISPATCH_PROPERTYGET, {}).get()->lVal, 16);
  // Open's own callback is no longer in effect, so the refused cell value is reported to the
  // global one, exactly once.
  EXPECT_EQ(global.errorCodes(), std::vector<long>{16});

  // An empty VARIANT is how a script variable that was never set arrives. It counts as no header
  // and gives code 2, the same as a null pointer through the interface.
  VARIANT empty;
  VariantInit(&empty);
  Variant made = call(g.get(), u"CreateNew", DISPATCH_METHOD, {text(path.c_str(), keep), empty, i4(gvShort), r8(1)});
  EXPECT_EQ(made.get()->boolVal, 0);
  EXPECT_EQ(call(g.get(), u"LastErrorCode", DISPATCH_PROPERTYGET, {}).get()->lVal, 2);
}

}  // namespace
}  // namespace gv::test

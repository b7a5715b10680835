// gvGrid through its interface, as a client drives it: the engine class
// chosen by the file or the caller, cell-typed values, the VARIANT
// conversions, LastErrorCode from the object and the engine, header
// snapshots, creation, and the members' answers without a grid.
#include <dlfcn.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "gv/platform/registry.h"

#include "objects_test_support.h"

namespace gv::test {
namespace {

// Gives the tests their suite name. Grids, headers and the temporary directory come from the base
// fixture.
class GridTest : public GridObjectTest {};

TEST_F(GridTest, UnknownDataTypeOpensWithTheFilesCellType) {
  // The type written and the type found on opening are separate fields because an ASCII grid does
  // not keep its cell type.
  struct Case {
    gvDataType written;
    const char* file;
    gvDataType opened;
    VARTYPE cell;
  };
  const Case cases[] = {
      {gvShort, "s.bgd", gvShort, VT_I2}, {gvLong, "l.bgd", gvLong, VT_I4},     {gvFloat, "f.bgd", gvFloat, VT_R4},
      {gvDouble, "d.bgd", gvDouble, VT_R8}, {gvShort, "s.asc", gvDouble, VT_R8},  // ASCII grids read as double
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    writeGrid(dir_.file(c.file), c.written, 3, 2);
    auto g = newGrid();
    ASSERT_TRUE(open(g.get(), dir_.file(c.file)));
    // Starts at a value that no case expects, so a call that left it untouched would be noticed.
    gvDataType type = gvInvalidDataType;
    g->get_DataType(&type);
    EXPECT_EQ(type, c.opened);
    // writeGrid fills a cell with row * 10 + column, so (2, 1) holds 12. In a 3 by 2 grid that is
    // also the largest value, which is why Maximum expects the same number.
    Variant v = value(g.get(), 2, 1);
    EXPECT_EQ(v.type(), c.cell);
    EXPECT_EQ(number(*v.get()), 12.0);
    VARIANT max;
    g->get_Maximum(&max);
    EXPECT_EQ(max.vt, c.cell);
    EXPECT_EQ(number(max), 12.0);
    EXPECT_EQ(lastError(g.get()), 0);
  }
}

TEST_F(GridTest, ExplicitTypeTheBinaryFileDoesNotHoldRecords405) {
  writeGrid(dir_.file("f.bgd"), gvFloat, 3, 2);
  auto g = newGrid();
  RecordingCallback callback;
  EXPECT_FALSE(open(g.get(), dir_.file("f.bgd"), gvDouble, true, &callback));
  EXPECT_EQ(callback.errorCodes(), std::vector<long>{405});
  // Reading the code also resets it, so the second read gives 0.
  EXPECT_EQ(lastError(g.get()), 405);
  EXPECT_EQ(lastError(g.get()), 0);
  EXPECT_EQ(filename(g.get()), "");
  // The failed open left no grid behind.
  gvDataType type = gvDouble;
  // Unknown type together with 401 is the answer of an object that holds no grid.
  g->get_DataType(&type);
  EXPECT_EQ(type, gvUnknown);
  EXPECT_EQ(lastError(g.get()), 401);
}

TEST_F(GridTest, CellOutsideTheGridGivesNoDataAndTheEnginesCode) {
  writeGrid(dir_.file("f.bgd"), gvFloat, 3, 2);
  auto g = newGrid();
  ASSERT_TRUE(open(g.get(), dir_.file("f.bgd")));
  // A read outside still gives a usable VARIANT: the no-data value in the grid's cell type. Only
  // LastErrorCode tells it from a real no-data cell.
  Variant v = value(g.get(), -1, 0);
  EXPECT_EQ(v.type(), VT_R4);
  EXPECT_EQ(number(*v.get()), -9999.0);
  EXPECT_EQ(lastError(g.get()), 1);
  EXPECT_EQ(lastError(g.get()), 0);
  // A write outside changes nothing and is visible the same way.
  put(g.get(), 3, 0, r8(5));
  EXPECT_EQ(lastError(g.get()), 1);
}

TEST_F(GridTest, ObjectsOwnCodeComesFirstAndBothAreReset) {
  writeGrid(dir_.file("l.bgd"), gvLong, 3, 2);
  auto g = newGrid();
  ASSERT_TRUE(open(g.get(), dir_.file("l.bgd")));
  put(g.get(), 0, 0, boolean(true));  // the object records 16
  value(g.get(), -1, 0);              // the engine records 1
  // One read returns 16 and clears both codes. If the engine's were kept, the next read would give
  // 1 instead of 0.
  EXPECT_EQ(lastError(g.get()), 16);
  EXPECT_EQ(lastError(g.get()), 0);
}

TEST_F(GridTest, ValuePutConvertsThroughDoubleToTheCellType) {
  std::vector<Bstr> keep;
  LONG byRefLong = 42;
  Bstr byRefText("7.9");
  VARIANT refLong;
  VariantInit(&refLong);
  // By-reference VARIANTs only point at the caller's variable, so byRefLong and byRefText have to
  // outlive the puts below.
  refLong.vt = VT_BYREF | VT_I4;
  refLong.plVal = &byRefLong;
  VARIANT refText;
  VariantInit(&refText);
  refText.vt = VT_BYREF | VT_BSTR;
  // pbstrVal needs the address of a BSTR variable, hence this copy of the pointer. The string
  // itself stays with byRefText.
  BSTR refTextValue = byRefText.get();
  refText.pbstrVal = &refTextValue;
  VARIANT nullText;
  VariantInit(&nullText);
  nullText.vt = VT_BSTR;
  nullText.bstrVal = nullptr;

  struct Case {
    gvDataType type;
    VARIANT in;
    double stored;
    const char* what;
  };
  // The two integer types treat large values differently. A long stops at its limit, so 1e12
  // becomes 2147483647. A short keeps the low 16 bits of the truncated number: 70000.7 becomes
  // 70000, and 70000 - 65536 = 4464. Text follows atof, so it may have leading blanks, an exponent
  // or trailing letters, and text with no number is 0.
  const Case cases[] = {
      {gvLong, text("12.7", keep), 12, "text truncated toward zero"},
      {gvLong, r8(-3.9), -3, "double truncated toward zero"},
      {gvLong, i2(-7), -7, "short widened"},
      {gvLong, r4(2.5f), 2, "float truncated"},
      {gvLong, refLong, 42, "long by reference"},
      {gvLong, refText, 7, "text by reference"},
      {gvLong, r8(1e12), 2147483647, "beyond 32 bits saturates"},
      {gvShort, r8(70000.7), 4464, "short keeps the low 16 bits"},
      {gvShort, i4(70000), 4464, "long to short keeps the low 16 bits"},
      {gvShort, text("-12.9", keep), -12, "text to short"},
      {gvFloat, text("1e3", keep), 1000, "atof reads exponents"},
      {gvFloat, r8(0.1), static_cast<float>(0.1), "nearest float"},
      {gvFloat, text("  +2.5xyz", keep), 2.5, "leading blanks and sign, trailing text ignored"},
      {gvDouble, text("abc", keep), 0, "no number is 0"},
      {gvDouble, text(" 0x10", keep), 16, "hexadecimal as atof reads it"},
      {gvDouble, nullText, 0, "a null BSTR is empty text"},
      {gvDouble, r4(0.1f), static_cast<double>(0.1f), "float widened exactly"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto g = newGrid();
    auto h = newHeader(2, 2);
    // Every case starts with a fresh grid filled with 1. No case stores 1, so a put that did
    // nothing would not pass.
    ASSERT_TRUE(create(g.get(), dir_.file("g.bgd"), h.get(), c.type, r8(1)));
    put(g.get(), 1, 1, c.in);
    EXPECT_EQ(lastError(g.get()), 0);
    EXPECT_EQ(number(*value(g.get(), 1, 1).get()), c.stored);
  }
}

TEST_F(GridTest, ValuePutOfAnUnconvertibleTypeRecords16AndWritesNothing) {
  VARIANT empty;
  VariantInit(&empty);
  VARIANT array;
  VariantInit(&array);
  // Only the type tag is set and no array is built, which is enough because the refusal depends on
  // the type.
  array.vt = VT_ARRAY | VT_R8;
  for (const VARIANT& bad : {boolean(true), empty, array}) {
    auto g = newGrid();
    auto h = newHeader(2, 2);
    ASSERT_TRUE(create(g.get(), dir_.file("g.bgd"), h.get(), gvLong, r8(1)));
    RecordingCallback callback;
    g->put_GlobalCallback(&callback);
    put(g.get(), 0, 0, bad);
    EXPECT_EQ(callback.errorCodes(), std::vector<long>{16});
    EXPECT_EQ(lastError(g.get()), 16);
    // The cell keeps its initial 1, so the refusal comes before anything is written.
    EXPECT_EQ(number(*value(g.get(), 0, 0).get()), 1.0);
    // The callback is declared after the grid and destroyed before it, so the grid has to let go
    // of it first.
    g->put_GlobalCallback(nullptr);
  }
}

TEST_F(GridTest, FilenameFollowsOpenSaveAndClose) {
  writeGrid(dir_.file("a.asc"), gvDouble, 3, 2);
  auto g = newGrid();
  ASSERT_TRUE(open(g.get(), dir_.file("a.asc")));
  EXPECT_EQ(filename(g.get()), dir_.file("a.asc"));
  // Saving under another name moves the grid to that file, here also changing the format from
  // ASCII to binary. Later saves without a name go there.
  ASSERT_TRUE(save(g.get(), dir_.file("b.bgd")));
  EXPECT_EQ(filename(g.get()), dir_.file("b.bgd"));
  // Saving in place keeps the grid's file.
  ASSERT_TRUE(save(g.get()));
  EXPECT_EQ(filename(g.get()), dir_.file("b.bgd"));
  VARIANT_BOOL closed = 0;
  g->Close(&closed);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(filename(g.get()), "");
  // Close without a grid succeeds and records nothing.
  g->Close(&closed);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(lastError(g.get()), 0);
}

TEST_F(GridTest, FailedSaveKeepsTheGridOpen) {
  writeGrid(dir_.file("a.bgd"), gvShort, 3, 2);
  auto g = newGrid();
  ASSERT_TRUE(open(g.get(), dir_.file("a.bgd")));
  RecordingCallback callback;
  // The directory does not exist, so the new file cannot be created. The error reaches the
  // callback once and LastErrorCode as well.
  EXPECT_FALSE(save(g.get(), dir_.file("missing-dir/b.asc"), &callback));
  EXPECT_EQ(callback.errorCodes(), std::vector<long>{14});
  EXPECT_EQ(lastError(g.get()), 14);
  EXPECT_EQ(number(*value(g.get(), 2, 1).get()), 12.0);
  // A failed save must not switch the grid to the name it could not write.
  EXPECT_EQ(filename(g.get()), dir_.file("a.bgd"));
}

TEST_F(GridTest, HeaderIsANewSnapshotEachTime) {
  auto g = newGrid();
  // The no-data value has a fraction on purpose, to show what a grid of whole numbers makes of it.
  auto h = newHeader(4, 3, -9999.5);
  h->put_dX(30);
  h->put_dY(20);
  h->put_XllCenter(500000.5);
  h->put_YllCenter(4100000.25);
  Bstr proj("UTM 17N"), notes("from a test");
  h->put_Projection(proj.get());
  h->put_Notes(notes.get());
  ASSERT_TRUE(create(g.get(), dir_.file("g.bgd"), h.get(), gvLong, r8(0)));

  ComPtr<IgvHeader> first, second;
  g->get_Header(first.put());
  ASSERT_TRUE(first);
  // Changes to a header that was handed out must not reach the grid. The second snapshot is
  // expected to have 30 and 4 columns again, not 99 and 1.
  first->put_dX(99);
  first->put_NumberCols(1);
  g->get_Header(second.put());
  ASSERT_TRUE(second);
  // Both headers are still held here, so different addresses prove different objects. A released
  // one could have had its address used again.
  EXPECT_NE(first.get(), second.get());

  LONG cols = 0, rows = 0;
  double dX = 0, dY = 0, xll = 0, yll = 0;
  VARIANT nodata;
  Bstr p, n;
  second->get_NumberCols(&cols);
  second->get_NumberRows(&rows);
  second->get_dX(&dX);
  second->get_dY(&dY);
  second->get_XllCenter(&xll);
  second->get_YllCenter(&yll);
  second->get_NodataValue(&nodata);
  second->get_Projection(p.out());
  second->get_Notes(n.out());
  EXPECT_EQ(cols, 4);
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(dX, 30);
  EXPECT_EQ(dY, 20);
  EXPECT_EQ(xll, 500000.5);
  EXPECT_EQ(yll, 4100000.25);
  // The header gives its no-data value as a double even for a grid of longs. Cell values, in
  // contrast, come in the cell type.
  EXPECT_EQ(nodata.vt, VT_R8);
  EXPECT_EQ(nodata.dblVal, -9999.0);  // the long grid's no-data, truncated toward zero
  EXPECT_EQ(p.utf8(), "UTM 17N");
  EXPECT_EQ(n.utf8(), "from a test");
}

TEST_F(GridTest, CreateNewFillsWithTheInitialValueOfTheCellType) {
  auto g = newGrid();
  auto h = newHeader(10, 10);
  // 3.9 is cut to 3, not rounded to 4, before it fills the cells.
  ASSERT_TRUE(create(g.get(), dir_.file("s.bgd"), h.get(), gvShort, r8(3.9)));
  for (LONG r = 0; r < 10; ++r)
    for (LONG c = 0; c < 10; ++c) ASSERT_EQ(number(*value(g.get(), c, r).get()), 3.0);
  VARIANT max;
  // The maximum is right for a grid that was only filled and never written cell by cell, and it
  // comes in the cell type.
  g->get_Maximum(&max);
  EXPECT_EQ(max.vt, VT_I2);
  EXPECT_EQ(max.iVal, 3);
  LONG inRam = -1;
  g->get_InRam(&inRam);
  EXPECT_EQ(inRam, 1);
}

TEST_F(GridTest, CreateNewRefusals) {
  std::vector<Bstr> keep;
  struct Case {
    bool withHeader;
    gvDataType type;
    VARIANT initial;
    long code;
  };
  // Each case but the last has a single fault. The last has three, and the code 16 shows that the
  // initial value is looked at before the type and the header.
  const Case cases[] = {
      {true, gvUnknown, r8(0), 402},
      {true, static_cast<gvDataType>(9), r8(0), 402},
      {false, gvDouble, r8(0), 2},
      {true, gvDouble, boolean(false), 16},
      {false, gvUnknown, boolean(false), 16},  // the initial value is checked first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    auto g = newGrid();
    auto h = newHeader(2, 2);
    RecordingCallback callback;
    EXPECT_FALSE(create(g.get(), dir_.file("x.bgd"), c.withHeader ? h.get() : nullptr, c.type, c.initial, true,
                        &callback));
    // Exactly one report for each refusal, with the same code that LastErrorCode then returns.
    EXPECT_EQ(callback.errorCodes(), std::vector<long>{c.code});
    EXPECT_EQ(lastError(g.get()), c.code);
  }
  // The engine's own refusal: a grid without rows.
  auto g = newGrid();
  auto h = newHeader(5, 0);
  EXPECT_FALSE(create(g.get(), dir_.file("x.bgd"), h.get(), gvFloat, r8(0)));
  EXPECT_EQ(lastError(g.get()), 404);
}

TEST_F(GridTest, WithoutAGridMembersRecord401AndGiveNeutralValues) {
  auto g = newGrid();
  ComPtr<IgvHeader> header;
  // The out pointer must come back null, so that a client testing it does not use a header that
  // was never made.
  g->get_Header(header.put());
  EXPECT_FALSE(header);
  EXPECT_EQ(lastError(g.get()), 401);

  // Without a grid there is no cell type to follow, so the answer is a short 0 whatever was asked.
  Variant v = value(g.get(), 0, 0);
  EXPECT_EQ(v.type(), VT_I2);
  EXPECT_EQ(v.get()->iVal, 0);
  EXPECT_EQ(lastError(g.get()), 401);

  // Maximum and Minimum have the same signature, so one loop over member pointers covers both.
  for (auto get : {&IgvGrid::get_Maximum, &IgvGrid::get_Minimum}) {
    VARIANT m;
    (g.get()->*get)(&m);
    EXPECT_EQ(m.vt, VT_I2);
    EXPECT_EQ(m.iVal, 0);
    EXPECT_EQ(lastError(g.get()), 401);
  }
  // Set to the opposite of the expected answer, as are the variables further down, so that each
  // member has to write its result.
  LONG inRam = 0;
  g->get_InRam(&inRam);
  EXPECT_EQ(inRam, 1);
  EXPECT_EQ(lastError(g.get()), 401);

  VARIANT_BOOL ok = 1;
  g->Clear(r8(1), &ok);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(lastError(g.get()), 401);
  EXPECT_FALSE(save(g.get(), dir_.file("x.asc")));
  EXPECT_EQ(lastError(g.get()), 401);

  // The neutral answer is -1 for a cell, which no grid contains, but 0 for coordinates, which may
  // be a real place. For those only the code tells.
  LONG col = 5, row = 5;
  g->ProjToCell(1, 1, &col, &row);
  EXPECT_EQ(col, -1);
  EXPECT_EQ(row, -1);
  EXPECT_EQ(lastError(g.get()), 401);
  double x = 5, y = 5;
  g->CellToProj(1, 1, &x, &y);
  EXPECT_EQ(x, 0.0);
  EXPECT_EQ(y, 0.0);
  EXPECT_EQ(lastError(g.get()), 401);

  // With a grid open this value would record 16. Without one the put returns before looking at its
  // type.
  put(g.get(), 0, 0, boolean(true));  // nothing happens, nothing is recorded
  EXPECT_EQ(lastError(g.get()), 0);
}

TEST_F(GridTest, OpenFailuresLeaveACode) {
  // Three columns by two rows need six cells, and the file has only four.
  writeFile(dir_.file("short.asc"),
            "NCOLS 3\nNROWS 2\nXLLCENTER 0\nYLLCENTER 0\nCELLSIZE 1\nNODATA_VALUE -1\n1 2 3 4\n");
  // Built with an explicit length, because a string made from a literal would end at the first
  // zero byte.
  std::string badType(600, '\0');
  badType[40] = 9;  // no cell type has code 9
  writeFile(dir_.file("badtype.bgd"), badType);
  writeFile(dir_.file("notes.txt"), "hello");
  struct Case {
    const char* file;
    gvDataType type;
    long code;
  };
  // The code depends on how far the open gets. With no type given, it has to be found in the file
  // first, so a missing binary file ends with 402 and never reaches the 12 of an open that fails.
  // A text file of no known format gives 402 while detecting, but 403 once the caller names a
  // type.
  const Case cases[] = {
      {"missing.asc", gvUnknown, 12},
      {"missing.bgd", gvUnknown, 402},  // the cell type of a missing binary file is unknown
      {"missing.bgd", gvFloat, 12},
      {"badtype.bgd", gvUnknown, 402},
      {"notes.txt", gvUnknown, 402},
      {"notes.txt", gvDouble, 403},
      {"short.asc", gvUnknown, 15},  // cells run out early: the engine gives no code
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto g = newGrid();
    Bstr key("k1");
    g->put_Key(key.get());
    RecordingCallback callback;
    EXPECT_FALSE(open(g.get(), dir_.file(c.file), c.type, true, &callback));
    EXPECT_EQ(callback.errorCodes(), std::vector<long>{c.code});
    for (const auto& e : callback.events) {
      // Only error reports are checked for the key here, since a file may also have reported
      // progress before it failed.
      if (e.isError) {
        EXPECT_EQ(e.key, "k1");
      }
    }
    EXPECT_EQ(lastError(g.get()), c.code);
  }
  // A DataType outside the enum opens nothing and records nothing.
  auto g = newGrid();
  EXPECT_FALSE(open(g.get(), dir_.file("short.asc"), static_cast<gvDataType>(7)));
  // The failure shows only in the returned value: here LastErrorCode stays 0, unlike in the cases
  // above.
  EXPECT_EQ(lastError(g.get()), 0);
}

TEST_F(GridTest, OpenReplacesTheGridItHeld) {
  writeGrid(dir_.file("a.bgd"), gvShort, 3, 2);
  writeGrid(dir_.file("b.bgd"), gvDouble, 5, 4);
  auto g = newGrid();
  ASSERT_TRUE(open(g.get(), dir_.file("a.bgd")));
  ASSERT_TRUE(open(g.get(), dir_.file("b.bgd")));
  gvDataType type = gvUnknown;
  g->get_DataType(&type);
  EXPECT_EQ(type, gvDouble);
  // Cell (4, 3) holds 3 * 10 + 4 = 34 and lies outside the first grid, so the value can only come
  // from the second.
  EXPECT_EQ(number(*value(g.get(), 4, 3).get()), 34.0);
}

TEST_F(GridTest, ProgressReachesTheCallbackInEffectWithTheKey) {
  writeGrid(dir_.file("a.asc"), gvDouble, 40, 30);
  auto g = newGrid();
  Bstr key("dem");
  g->put_Key(key.get());
  RecordingCallback global, perCall;
  g->put_GlobalCallback(&global);

  ASSERT_TRUE(open(g.get(), dir_.file("a.asc"), gvUnknown, true, &perCall));
  // The global callback is set but must stay silent while the call has one of its own.
  EXPECT_TRUE(global.events.empty());
  ASSERT_FALSE(perCall.events.empty());
  std::vector<long> reading;
  for (const auto& e : perCall.events) {
    EXPECT_FALSE(e.isError);
    EXPECT_EQ(e.key, "dem");
    // Filtered by message, because the percentages of other steps would break the rising order
    // checked below.
    if (e.message == "Reading Ascii Grid") reading.push_back(e.number);
  }
  ASSERT_FALSE(reading.empty());
  // Strictly rising: a percentage is reported once, however many cells fall within it, and the
  // last one is 100.
  for (size_t i = 1; i < reading.size(); ++i) EXPECT_GT(reading[i], reading[i - 1]);
  EXPECT_EQ(reading.back(), 100);

  // Without cBack the global callback is back in effect.
  ASSERT_TRUE(save(g.get(), dir_.file("b.asc")));
  ASSERT_FALSE(global.events.empty());
  EXPECT_EQ(global.events.back().message, "Writing Ascii Grid");
  IgvCallback* stillGlobal = nullptr;
  g->get_GlobalCallback(&stillGlobal);
  EXPECT_EQ(stillGlobal, &global);
  // The getter hands out a counted reference, which the caller has to release.
  if (stillGlobal) stillGlobal->Release();
  // The callbacks were declared after the grid and go away first, so the grid must drop the
  // pointer it keeps.
  g->put_GlobalCallback(nullptr);
}

TEST_F(GridTest, ProgressOfOneGridDoesNotReachAnother) {
  writeGrid(dir_.file("a.asc"), gvDouble, 20, 20);
  auto first = newGrid();
  auto second = newGrid();
  RecordingCallback firstCallback, secondCallback;
  first->put_GlobalCallback(&firstCallback);
  second->put_GlobalCallback(&secondCallback);
  ASSERT_TRUE(open(first.get(), dir_.file("a.asc")));
  ASSERT_TRUE(open(second.get(), dir_.file("a.asc")));
  // Taken after both opens. The two grids read the same file, so equal counts mean that neither
  // received reports meant for the other.
  const size_t firstReports = firstCallback.events.size();
  EXPECT_GT(firstReports, 0u);
  EXPECT_EQ(secondCallback.events.size(), firstReports);
  first.reset();  // the last target goes away; later reports go to their own grid only
  ASSERT_TRUE(save(second.get(), dir_.file("b.asc")));
  EXPECT_GT(secondCallback.events.size(), firstReports);
  // The first count must not have moved: saving the second grid reports to its own callback even
  // after the first grid is gone.
  EXPECT_EQ(firstCallback.events.size(), firstReports);
  second->put_GlobalCallback(nullptr);
}

TEST_F(GridTest, ClearConvertsItsValue) {
  std::vector<Bstr> keep;
  auto g = newGrid();
  auto h = newHeader(3, 3);
  ASSERT_TRUE(create(g.get(), dir_.file("s.bgd"), h.get(), gvShort, r8(1)));
  VARIANT_BOOL ok = 0;
  // The text goes through the same conversion as a cell value: 5.8 is cut to 5 for a short grid.
  // The minimum follows the new contents.
  g->Clear(text("5.8", keep), &ok);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(number(*value(g.get(), 2, 2).get()), 5.0);
  VARIANT min;
  g->get_Minimum(&min);
  EXPECT_EQ(min.vt, VT_I2);
  EXPECT_EQ(min.iVal, 5);
  // A refused value leaves the grid as it was, so the 5 from the call before is still there.
  g->Clear(boolean(true), &ok);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(lastError(g.get()), 16);
  EXPECT_EQ(number(*value(g.get(), 2, 2).get()), 5.0);
}

TEST_F(GridTest, CoordinatesFollowTheEngine) {
  auto g = newGrid();
  auto h = newHeader(5, 5);
  h->put_dX(10);
  h->put_dY(10);
  h->put_XllCenter(100);
  h->put_YllCenter(200);
  ASSERT_TRUE(create(g.get(), dir_.file("g.bgd"), h.get(), gvDouble, r8(0)));
  LONG col = 0, row = 0;
  // Column: (125 - 100) / 10 = 2.5, rounded to 3. Row: (245 - 200) / 10 = 4.5 from the bottom,
  // rounded to 5, and 4 - 5 = -1 from the top. The result is not held within the grid and records
  // no error, so callers have to check the range.
  g->ProjToCell(125, 245, &col, &row);
  EXPECT_EQ(col, 3);  // 2.5 rounds up
  EXPECT_EQ(row, -1);
  double x = 0, y = 0;
  // Row 4 is the bottom one of five, so this gives back the lower left centre set in the header.
  g->CellToProj(0, 4, &x, &y);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 200);
  EXPECT_EQ(lastError(g.get()), 0);
}

TEST_F(GridTest, DiskBasedBinaryGridWritesThrough) {
  writeGrid(dir_.file("d.bgd"), gvFloat, 4, 5);
  {
    auto g = newGrid();
    // The last argument asks for a grid that stays on disk instead of being loaded into memory.
    ASSERT_TRUE(open(g.get(), dir_.file("d.bgd"), gvUnknown, false));
    LONG inRam = 1;
    g->get_InRam(&inRam);
    EXPECT_EQ(inRam, 0);
    // No save follows. The value has to reach the file through the put and the closing of the grid
    // alone.
    put(g.get(), 3, 4, r8(-2.25));
    EXPECT_EQ(number(*value(g.get(), 3, 4).get()), -2.25);
  }  // destroying the object closes the grid
  auto g = newGrid();
  ASSERT_TRUE(open(g.get(), dir_.file("d.bgd")));
  EXPECT_EQ(number(*value(g.get(), 3, 4).get()), -2.25);
  VARIANT min;
  // All the original cells are 0 or more, so -2.25 becomes the minimum only if the new value is
  // taken into account.
  g->get_Minimum(&min);
  EXPECT_EQ(number(min), -2.25);
}

TEST_F(GridTest, ClassesAreRegisteredAndKeepTheLibraryLoaded) {
  namespace registry = gv::platform::registry;
  CLSID clsid{};
  EXPECT_EQ(CLSIDFromProgID(u"Gvraster.gvGrid", &clsid), S_OK);
  EXPECT_TRUE(clsid == CLSID_gvGrid);
  EXPECT_EQ(registry::getValue(registry::Root::ClassesRoot, "Gvraster.gvGrid\\CurVer").value_or(""),
            "Gvraster.gvGrid.1");
  // The name with a version must lead to a class just as the plain name does.
  EXPECT_EQ(CLSIDFromProgID(u"Gvraster.gvHeader.1", &clsid), S_OK);
  EXPECT_TRUE(clsid == CLSID_gvHeader);

  auto h = make<IgvHeader>("Gvraster.gvHeader");
  ComPtr<IDispatch> asDispatch = h.as<IDispatch>();
  // Both interfaces share one address, as IgvHeader derives from IDispatch. The casts to void
  // compare the raw addresses, without the compiler adjusting either pointer.
  EXPECT_EQ(static_cast<void*>(asDispatch.get()), static_cast<void*>(h.get()));
  asDispatch.reset();
  // Every living object keeps the library in use, so this one must be gone before the S_OK check
  // at the end can hold.
  h.reset();

  // RTLD_NOLOAD gives a handle only if the library is already loaded, so the test asks the copy
  // that made the objects. The handle counts as a reference and is closed at the end.
  void* library = ::dlopen(GV_RASTER_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(library, nullptr);
  auto canUnload = reinterpret_cast<HRESULT (*)()>(::dlsym(library, "DllCanUnloadNow"));
  ASSERT_NE(canUnload, nullptr);
  auto g = newGrid();
  // One live grid is enough to refuse unloading, and releasing it is enough to allow it again.
  EXPECT_EQ(canUnload(), S_FALSE);
  g.reset();
  EXPECT_EQ(canUnload(), S_OK);
  ::dlclose(library);
}

TEST_F(GridTest, FileDialogFilterWithoutEsriListsFourEntries) {
  auto g = newGrid();
  Bstr filter;
  g->get_CdlgFilter(filter.out());
  // The text is a row of label and pattern pairs divided by bars. The first pair joins the
  // patterns of the three formats after it, so a new format has to be added in both places.
  // Without an ESRI installation, sta.adf appears in neither.
  EXPECT_EQ(filter.utf8(),
            "All Supported Grid Formats|*.bgd;*.asc;????cel0.ddf|Vexa Binary (*.bgd)|*.bgd|ASCII Text "
            "(*.asc)|*.asc|USGS SDTS 30m|????cel0.ddf");
  EXPECT_EQ(lastError(g.get()), 0);
}

}  // namespace
}  // namespace gv::test

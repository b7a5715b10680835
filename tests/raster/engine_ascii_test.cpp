// ASCII grids: the keyword header, the cells, the footer, lossless writing
// and the refusal of bad input.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine_test_support.h"
#include "gv/raster/grid_files.h"
#include "gv/raster/typed_grid.h"
#include "test_support.h"

namespace gv::raster {
namespace {

// Each test runs on a fresh fixture and so in its own directory. File names matter: with
// USE_EXTENSION the format is taken from the name.
class EngineAscii : public ::testing::Test {
 protected:
  // Returns the path so that the call can stand inside open(...); the temporary string lives until
  // that full expression ends. Writing the same name again replaces the earlier text.
  std::string write(const std::string& name, const std::string& text) {
    const std::string path = dir_.file(name);
    gv::test::writeFile(path, text);
    return path;
  }
  gv::test::TempDir dir_;
};

TEST_F(EngineAscii, CornerKeywordsAreConvertedWithTheFinalCellSize) {
  // The corner is moved by half a cell to the centre: 100 + 10 / 2 = 105 and 200 + 10 / 2 = 205.
  // In the first text the corners come before CELLSIZE, so the shift has to wait until the header
  // is complete.
  for (const char* text : {"XLLCORNER 100\nYLLCORNER 200\nCELLSIZE 10\nNCOLS 1\nNROWS 1\n5\n",
                           "ncols 1\nnrows 1\ncellsize 10\nxllcorner 100\nyllcorner 200\n5\n"}) {
    dGrid g;
    ASSERT_TRUE(g.open(write("c.asc", text).c_str(), true, USE_EXTENSION, nullptr)) << text;
    EXPECT_EQ(g.getHeader().getXllcenter(), 105.0) << text;
    EXPECT_EQ(g.getHeader().getYllcenter(), 205.0) << text;
  }
}

TEST_F(EngineAscii, HeaderKeywordsInAnyCaseAndOrderWithCrlfAndFooter) {
  const std::string path = write("h.asc",
                                 "nodata_value -9999\r\nNRows 2\r\nncols 3\r\nxll 1.5\r\nYLLCENTER 2.5\r\n"
                                 "DX 10\r\nDY 20\r\nPROJECTION  utm zone 17\r\n"
                                 "1 2 3\r\n4 -9999 6\r\nNOTES \tsurveyed 2020 \r\nstray tokens\r\n");
  dGrid g;
  ASSERT_TRUE(g.open(path.c_str(), true, ASCII_GRID, nullptr));
  const dHeader h = g.getHeader();
  EXPECT_EQ(h.getNumberCols(), 3);
  EXPECT_EQ(h.getNumberRows(), 2);
  EXPECT_EQ(h.getNodataValue(), -9999.0);
  // A bare xll counts as a centre: with DX 10 a corner would have come out as 6.5.
  EXPECT_EQ(h.getXllcenter(), 1.5);
  EXPECT_EQ(h.getYllcenter(), 2.5);
  EXPECT_EQ(h.getDx(), 10.0);
  EXPECT_EQ(h.getDy(), 20.0);
  EXPECT_EQ(h.getProjection(), "utm zone 17");
  // The blanks between keyword and text are dropped, the one at the end of the line is kept, and
  // the carriage return is not part of the text.
  EXPECT_EQ(h.getNotes(), "surveyed 2020 ");
  // getValue takes the column first, then the row, so (2, 0) is the third cell of the first row.
  EXPECT_EQ(g.getValue(2, 0), 3.0);
  EXPECT_EQ(g.getValue(0, 1), 4.0);
  // The no-data cell -9999 does not count, otherwise it would be the minimum.
  EXPECT_EQ(g.minimum(), 1.0);
  EXPECT_EQ(g.maximum(), 6.0);
}

TEST_F(EngineAscii, WrittenFileHasTheDocumentedLayout) {
  dGrid g;
  dHeader h;
  h.setNumberCols(2);
  h.setNumberRows(2);
  h.setXllcenter(4235005.5);
  h.setYllcenter(-12.25);
  h.setDx(0.1);
  h.setDy(0.1);
  h.setNodataValue(-9999);
  // No file name is given here, so the save below has to name one.
  ASSERT_TRUE(g.initialize("", h, 1234.5678, true, ASCII_GRID));
  g.setValue(1, 1, -9999);
  const std::string path = dir_.file("out.asc");
  ASSERT_TRUE(g.save(path.c_str(), USE_EXTENSION, nullptr));
  // Equal dx and dy collapse into one CELLSIZE line. Numbers appear in short form (0.1, not a long
  // expansion), each cell is followed by a blank, also the last of a row, and the empty PROJECTION
  // and NOTES lines are still written.
  EXPECT_EQ(gv::test::readFile(path),
            "NCOLS 2\nNROWS 2\nXLLCENTER 4235005.5\nYLLCENTER -12.25\nCELLSIZE 0.1\n"
            "NODATA_VALUE -9999\n1234.5678 1234.5678 \n1234.5678 -9999 \nPROJECTION \nNOTES \n");
  dGrid back;
  ASSERT_TRUE(back.open(path.c_str(), true, USE_EXTENSION, nullptr));
  // The keyword lines without a text must read back as empty strings and not swallow the line
  // after them.
  EXPECT_EQ(back.getHeader().getProjection(), "");
  EXPECT_EQ(back.getHeader().getNotes(), "");
}

// Every value of the cell type survives a write and a read bit for bit.
template <typename T>
void expectLosslessRoundTrip(const std::string& path, std::initializer_list<T> values, T nodata) {
  // The header type follows the cell type: dHeader for double, fHeader otherwise. A failed ASSERT
  // leaves only this helper, so the caller still goes on to its next cell type.
  typed_grid<T, std::conditional_t<std::is_same_v<T, double>, dHeader, fHeader>> g, back;
  typename decltype(g)::header_type h;
  h.setNumberCols(static_cast<long>(values.size()));
  h.setNumberRows(1);
  h.setNodataValue(nodata);
  h.setXllcenter(500000.123456789);
  h.setYllcenter(4235005.987654321);
  // One third has no finite decimal or binary form, so the exact comparisons at the end hold only
  // if enough digits are written.
  h.setDx(1.0 / 3.0);
  h.setDy(1.0 / 3.0);
  ASSERT_TRUE(g.initialize(path.c_str(), h, T(0), true, ASCII_GRID));
  int c = 0;
  for (T v : values) g.setValue(c++, 0, v);
  // The empty name stands for the one given to initialize, which is the path opened next.
  ASSERT_TRUE(g.save("", ASCII_GRID, nullptr));
  ASSERT_TRUE(back.open(path.c_str(), true, ASCII_GRID, nullptr));
  c = 0;
  for (T v : values) {
    const T read = back.getValue(c++, 0);
    // Bytes are compared because -0.0 == 0.0 is true and would hide a lost sign.
    EXPECT_EQ(std::memcmp(&read, &v, sizeof(T)), 0) << v << " read back as " << read;
  }
  EXPECT_EQ(back.getHeader().getNodataValue(), nodata);
  EXPECT_EQ(back.getHeader().getXllcenter(), h.getXllcenter());
  EXPECT_EQ(back.getHeader().getYllcenter(), h.getYllcenter());
  EXPECT_EQ(back.getHeader().getDx(), h.getDx());
}

TEST_F(EngineAscii, DoubleAndFloatGridsRoundTripLosslessly) {
  // The list covers the ends of the double range: the largest values, the smallest normal one, the
  // smallest subnormal 4.9e-324, negative zero and infinity. The no-data value is -FLT_MAX widened
  // to double.
  expectLosslessRoundTrip<double>(dir_.file("d.asc"),
                                  {1234.5678, 0.1, -DBL_MAX, DBL_MAX, DBL_MIN, 4.9e-324, -0.0,
                                   1e22, 123456789.123456789, std::numeric_limits<double>::infinity()},
                                  -3.4028234663852886e+38);
  // 1.4e-45f is the smallest subnormal float. 16777217 is 2^24 + 1 and already becomes 16777216 as
  // a float literal, so that is the value expected back. -FLT_MAX is a cell and the no-data value
  // at once.
  expectLosslessRoundTrip<float>(dir_.file("f.asc"),
                                 {1234.5678f, 0.1f, -FLT_MAX, FLT_MAX, FLT_MIN, 1.4e-45f, 16777217.0f, 3.14159274f},
                                 -FLT_MAX);
}

TEST_F(EngineAscii, IntegerGridsReadIntegersAndRefuseOutOfRangeCells) {
  const std::string path = dir_.file("big.asc");
  // The fixture is copied into the temporary directory, and both grids open the copy.
  gv::test::writeFile(path, gv::test::readFile(GV_TEST_DATA_DIR "/raster/big_int_arc_file.asc"));
  lGrid l;
  ASSERT_TRUE(l.open(path.c_str(), true, USE_EXTENSION, nullptr));
  EXPECT_EQ(l.getValue(0, 0), 10000);
  EXPECT_EQ(l.getValue(6, 6), 57519);
  EXPECT_EQ(l.getHeader().getXllcenter(), 592500.0);
  EXPECT_EQ(l.getHeader().getNodataValue(), -9999);
  sGrid s;  // 26237 fits a short, 41790 does not
  // The largest short is 32767, so the cell 41790 has to fail the open instead of wrapping round
  // to a negative number.
  EXPECT_FALSE(s.open(path.c_str(), true, USE_EXTENSION, nullptr));
  // A cell out of range sets no error code: callers have to go by the false result, not by the
  // code.
  EXPECT_EQ(s.LastErrorCode(), 0);
  EXPECT_EQ(s.getHeader().getNumberRows(), 0);
}

TEST_F(EngineAscii, DifferentDxAndDyAreKept) {
  dGrid g;
  ASSERT_TRUE(g.open(write("dxdy.asc", "ncols 1\nnrows 1\ndx 10\ndy 20\n7\n").c_str(), true, USE_EXTENSION, nullptr));
  const std::string out = dir_.file("dxdy_out.asc");
  // Writing a single CELLSIZE here would lose one of the two sizes, so they must be stored
  // separately.
  ASSERT_TRUE(g.save(out.c_str(), USE_EXTENSION, nullptr));
  dGrid back;
  ASSERT_TRUE(back.open(out.c_str(), true, USE_EXTENSION, nullptr));
  EXPECT_EQ(back.getHeader().getDx(), 10.0);
  EXPECT_EQ(back.getHeader().getDy(), 20.0);
}

TEST_F(EngineAscii, ProjectionAndNotesRoundTrip) {
  fGrid g;
  fHeader h;
  h.setNumberCols(1);
  h.setNumberRows(1);
  h.setProjection("+proj=utm +zone=17 +datum=NAD83");
  // A text of 255 characters has to come back whole, neither cut nor split over lines.
  h.setNotes(std::string(255, 'n').c_str());
  ASSERT_TRUE(g.initialize(dir_.file("t.asc").c_str(), h, 1.0f, true, USE_EXTENSION));
  ASSERT_TRUE(g.save("", USE_EXTENSION, nullptr));
  fGrid back;
  ASSERT_TRUE(back.open(dir_.file("t.asc").c_str(), true, USE_EXTENSION, nullptr));
  EXPECT_EQ(back.getHeader().getProjection(), h.getProjection());
  EXPECT_EQ(back.getHeader().getNotes(), h.getNotes());
}

TEST_F(EngineAscii, DiskRequestsOpenInMemory) {
  dGrid g;
  ASSERT_TRUE(g.open(write("z.asc", "NCOLS 2\nNROWS 1\nCELLSIZE 2\n5 6\n").c_str(), false, USE_EXTENSION, nullptr));
  // The request for a disk grid (false) is not an error for this format; the cells are simply held
  // in memory.
  EXPECT_TRUE(g.inRam());
  // The raw array is indexed row first, the reverse of getValue, so [0][1] is the second cell of
  // the first row.
  EXPECT_EQ(g.getArrayPtr()[0][1], 6.0);
}

TEST_F(EngineAscii, ProgressCountsCellsAndGrowsOnly) {
  dGrid g;
  // The list of reports is shared by the callers of recordProgress, so leftovers must go before
  // the open.
  gv::test::progressReports().clear();
  ASSERT_TRUE(g.open(write("p.asc", "NCOLS 3\nNROWS 2\n1 2 3 4 5 6\n").c_str(), true, USE_EXTENSION,
                     gv::test::recordProgress));
  // With six cells each one moves the percentage, cut to a whole number: 1 * 100 / 6 = 16, 2 * 100
  // / 6 = 33, up to 100. The 0 comes from the allocation, before any cell is read.
  const std::vector<std::pair<int, std::string>> expected = {
      {0, "Allocating and Initializing Memory"}, {16, "Reading Ascii Grid"}, {33, "Reading Ascii Grid"},
      {50, "Reading Ascii Grid"}, {66, "Reading Ascii Grid"}, {83, "Reading Ascii Grid"},
      {100, "Reading Ascii Grid"}};
  EXPECT_EQ(gv::test::progressReports(), expected);
}

// Files that must fail without reading past their end, with the code the
// format gives them.
TEST_F(EngineAscii, BadInputFails) {
  // A code of 0 means that open returned false without setting one, as for bad or missing cells.
  // The size cases differ in where they fail: 2000000000 still fits a 32-bit int and fails for
  // want of cells, 3000000000 does not fit and gives 409, and a number too big for long counts as
  // unreadable and gives 0.
  struct Case {
    const char* what;
    std::string text;
    long code;
  } cases[] = {
      {"cells run out", "NCOLS 3\nNROWS 2\n1 2 3 4 5\n", 0},
      {"a cell is no number", "NCOLS 2\nNROWS 1\n1 abc\n", 0},
      {"a cell with trailing text", "NCOLS 2\nNROWS 1\n1 2x\n", 0},
      {"negative rows", "NCOLS 3\nNROWS -2\n1 2 3\n", 404},
      {"negative columns", "NCOLS -3\nNROWS 2\n", 404},
      {"zero cell size", "NCOLS 1\nNROWS 1\nCELLSIZE 0\n1\n", 404},
      {"negative cell size", "NCOLS 1\nNROWS 1\nCELLSIZE -5\n1\n", 404},
      {"negative dy", "NCOLS 1\nNROWS 1\nDY -5\n1\n", 404},
      {"header promises far more cells than the file holds", "NCOLS 2000000000\nNROWS 2000000000\n1 2\n", 0},
      {"columns beyond the index range", "NCOLS 3000000000\nNROWS 1\n1\n", 409},
      {"dimension overflowing long", "NCOLS 99999999999999999999\nNROWS 1\n1\n", 0},
      {"header value no number", "NCOLS three\nNROWS 1\n1 2 3\n", 0},
      {"empty file with a header only", "NCOLS 1\nNROWS 1\n", 0},
      // Garbage that once read as an empty grid (and then overwrote good
      // outputs): every grid needs both sizes above zero and a finite
      // georeference.
      {"empty file", "", 404},
      {"UTF-8 byte order mark alone", "\xEF\xBB\xBF", 404},
      {"random bytes", std::string("\x93\x01\xfe\x7fq\x00\x10\xc3(\xa0\xa1", 11), 404},
      {"no NROWS line", "NCOLS 3\nCELLSIZE 1\n1 2 3\n", 404},
      {"NCOLS 3 then junk", "ncols 3 junk\n", 404},
      {"zero columns", "NCOLS 0\nNROWS 2\n", 404},
      {"zero rows", "NCOLS 4\nNROWS 0\nCELLSIZE 2\n", 404},
      {"nan corner", "NCOLS 1\nNROWS 1\nXLLCORNER nan\n1\n", 15},
      {"infinite corner", "NCOLS 1\nNROWS 1\nYLLCORNER -inf\n1\n", 15},
      {"infinite centre in the footer", "NCOLS 1\nNROWS 1\n1\nXLLCENTER inf\n", 15},
  };
  for (const Case& c : cases) {
    // A new grid for each case, so neither a code nor cells can carry over from the case before.
    dGrid g;
    EXPECT_FALSE(g.open(write("bad.asc", c.text).c_str(), true, USE_EXTENSION, nullptr)) << c.what;
    EXPECT_EQ(g.LastErrorCode(), c.code) << c.what;
    // A failed open has to leave an empty grid: no rows in the header and no cell array, even
    // where the header itself was read correctly.
    EXPECT_EQ(g.getHeader().getNumberRows(), 0) << c.what;
    EXPECT_EQ(g.getArrayPtr(), nullptr) << c.what;
  }
  dGrid g;
  EXPECT_FALSE(g.open(dir_.file("missing.asc").c_str(), true, ASCII_GRID, nullptr));
  // A file that cannot be opened has its own code, distinct from those for bad content.
  EXPECT_EQ(g.LastErrorCode(), 12);
}

TEST_F(EngineAscii, FooterCannotResizeTheGrid) {
  dGrid g;
  ASSERT_TRUE(g.open(write("f.asc", "NCOLS 2\nNROWS 1\n1 2\nNCOLS 900\nNROWS 900\nNOTES end\n").c_str(), true,
                     USE_EXTENSION, nullptr));
  // The footer may add texts but not sizes: the array holds two cells, and a header saying 900 by
  // 900 would send later accesses far outside it.
  EXPECT_EQ(g.getHeader().getNumberCols(), 2);
  EXPECT_EQ(g.getHeader().getNumberRows(), 1);
  EXPECT_EQ(g.getHeader().getNotes(), "end");
}

TEST_F(EngineAscii, FailedSaveLeavesTheOldFile) {
  const std::string path = write("keep.asc", "NCOLS 1\nNROWS 1\n42\n");
  dGrid g;
  dHeader h;
  h.setNumberCols(1);
  h.setNumberRows(1);
  // The grid holds 1 and the old file 42, so a write that went through by mistake would show in
  // the file.
  ASSERT_TRUE(g.initialize("", h, 1.0, true, ASCII_GRID));
  // A directory that cannot take the temporary file.
  const std::string locked = dir_.file("locked");
  ::mkdir(locked.c_str(), 0555);
  const std::string target = locked + "/g.asc";
  // Root is not bound by these permission bits, so the refusals can only be expected from an
  // ordinary user.
  if (::geteuid() != 0) {
    EXPECT_FALSE(g.save(target.c_str(), USE_EXTENSION, nullptr));
    EXPECT_EQ(g.LastErrorCode(), 14);
    // A read-only file is not replaced, though its directory is writable.
    ::chmod(path.c_str(), 0444);
    EXPECT_FALSE(g.save(path.c_str(), USE_EXTENSION, nullptr));
    EXPECT_EQ(g.LastErrorCode(), 14);
    ::chmod(path.c_str(), 0644);
  }
  // A target that is a directory cannot be replaced.
  EXPECT_FALSE(g.save(locked.c_str(), ASCII_GRID, nullptr));
  EXPECT_EQ(g.LastErrorCode(), 14);
  // Checked after all the refused saves: the old bytes must be intact.
  EXPECT_EQ(gv::test::readFile(path), "NCOLS 1\nNROWS 1\n42\n");
  // The same grid object saves normally once nothing stands in the way, so the earlier failures
  // left it usable.
  ASSERT_TRUE(g.save(path.c_str(), USE_EXTENSION, nullptr));
  EXPECT_NE(gv::test::readFile(path).find("\n1 \n"), std::string::npos);
}

TEST_F(EngineAscii, SavingThroughASymbolicLinkWritesTheFileItNames) {
  const std::string real = write("real.asc", "NCOLS 1\nNROWS 1\n42\n");
  const std::string link = dir_.file("link.asc");
  ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
  dGrid g;
  ASSERT_TRUE(g.open(link.c_str(), true, USE_EXTENSION, nullptr));
  g.setValue(0, 0, 7.0);
  // The name remembered from open is the link's, not the real file's, so save has to resolve it
  // before replacing anything. Renaming a temporary over the link itself would turn it into a
  // regular file and leave real.asc with its 42.
  ASSERT_TRUE(g.save("", USE_EXTENSION, nullptr));
  struct stat st {};
  // lstat looks at the link itself; stat would follow it and report the regular file.
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_NE(gv::test::readFile(real).find("\n7 \n"), std::string::npos);
}

// Counts directory entries other than "." and "..". A directory that cannot be opened gives 0,
// which fails a check for one entry rather than passing it.
int entriesIn(const std::string& dir) {
  int n = 0;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d)) n += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
    ::closedir(d);
  }
  return n;
}

TEST_F(EngineAscii, WriteFailureMidwayKeepsTheTargetAndLeavesNoTemporary) {
  const std::string path = write("keep.asc", "NCOLS 1\nNROWS 1\n42\n");
  dGrid g;
  dHeader h;
  h.setNumberCols(1000);
  h.setNumberRows(1000);
  ASSERT_TRUE(g.initialize(path.c_str(), h, 1.5, true, USE_EXTENSION));
  // A million cells of "1.5 " need about 4 MB, so the limit of 4096 bytes is hit in the middle of
  // writing, after the output was begun. The limit is meant for the save alone, hence the lambda.
  gv::test::withFileSizeLimit(4096, [&] { EXPECT_FALSE(g.save("", USE_EXTENSION, nullptr)); });
  EXPECT_EQ(g.LastErrorCode(), 14);
  EXPECT_EQ(gv::test::readFile(path), "NCOLS 1\nNROWS 1\n42\n");
  // Only keep.asc may remain; a second entry would be a temporary left behind.
  EXPECT_EQ(entriesIn(dir_.path()), 1);
}

TEST_F(EngineAscii, ReadsAFixtureWithLeadingSpacesOnEveryLine) {
  dGrid g;
  ASSERT_TRUE(g.open(GV_TEST_DATA_DIR "/raster/terra_elev.asc", true, USE_EXTENSION, nullptr));
  const dHeader h = g.getHeader();
  EXPECT_EQ(h.getNumberCols(), 95);
  EXPECT_EQ(h.getNumberRows(), 90);
  EXPECT_EQ(h.getNodataValue(), -32768.0);
  // The file gives a corner, so half a cell is added. The comparison allows a few units in the
  // last place, because the sum may round differently in the reader.
  EXPECT_DOUBLE_EQ(h.getXllcenter(), 5.741666666667 + 0.008333333333 / 2);
  EXPECT_EQ(g.getValue(0, 0), -32768.0);
  EXPECT_GT(g.maximum(), g.minimum());
  // The first cell is no-data, so this shows that -32768 was kept out of the minimum.
  EXPECT_NE(g.minimum(), -32768.0);
}

}  // namespace
}  // namespace gv::raster

namespace gv::raster {
namespace {

// GDAL writes "NODATA_value nan" for grids whose no-data is NaN; NaN cells
// are then no-data, though NaN == NaN is false.
TEST_F(EngineAscii, NanNoDataCellsStayOutOfTheStatistics) {
  const std::string text = "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value nan\n"
                           "nan 4 nan\n-2 nan 9\n";
  // Run for both values of inRam, so the request for a disk grid has to give the same statistics.
  for (bool inRam : {true, false}) {
    fGrid g;
    ASSERT_TRUE(g.open(write("n.asc", text).c_str(), inRam, USE_EXTENSION, nullptr));
    EXPECT_EQ(g.maximum(), 9.0f);
    EXPECT_EQ(g.minimum(), -2.0f);
    // Column 2 of row 1 is the 9. Once it is gone the maximum cannot be adjusted from the new
    // value alone; the remaining cells 4, -2 and 1.5 have to be looked at again, which gives 4.
    g.setValue(2, 1, std::nanf(""));  // the maximum becomes no-data: recomputed
    // 1.5 replaces a no-data cell and lies between the extremes, so it must change neither of
    // them.
    g.setValue(0, 0, 1.5f);
    EXPECT_EQ(g.maximum(), 4.0f);
    EXPECT_EQ(g.minimum(), -2.0f);
  }
}

}  // namespace
}  // namespace gv::raster

namespace gv::raster {
namespace {

// Plain decimals take a fast path; every value must still be the one
// std::from_chars gives, for float and double cells alike.
TEST_F(EngineAscii, DecimalCellsReadExactlyAsFromChars) {
  // A fixed seed gives the same tokens on each run, so a failure can be repeated. The seed must
  // not be zero: shifts and exclusive ors of zero stay zero.
  std::uint64_t state = 88172645463325252ull;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  std::vector<std::string> tokens;
  for (int i = 0; i < 3000; ++i) {
    // Zero digits still produce one, through std::max below. With up to 9 digits before the point
    // and 11 after it, tokens reach 20 digits, more than a double can hold exactly, so both short
    // and overlong mantissas occur.
    const int whole = static_cast<int>(next() % 10);  // digits before the point
    const int fraction = static_cast<int>(next() % 12);
    std::string t = (next() % 3 == 0) ? "-" : "";
    for (int d = 0; d < std::max(whole, 1); ++d) t += static_cast<char>('0' + next() % 10);
    if (fraction > 0) {
      t += '.';
      for (int d = 0; d < fraction; ++d) t += static_cast<char>('0' + next() % 10);
    }
    tokens.push_back(t);
  }
  for (int i = 0; i < 1500; ++i) {  // small mantissas far behind the point
    std::string t = "0." + std::string(next() % 16, '0');
    // n is drawn once in the loop header; calling next() in the condition would draw a new length
    // at each step. The digits run from 1 to 9, so the zeros before them are just those counted
    // above.
    for (int d = 0, n = 1 + static_cast<int>(next() % 6); d < n; ++d) t += static_cast<char>('1' + next() % 9);
    tokens.push_back(t);
  }
  // Picked edge cases: 16777217 is 2^24 + 1 and 9007199254740993 is 2^53 + 1, the first whole
  // numbers that float and double cannot hold. "-0" must keep its sign, and "1e5" and "+2.5" are
  // not plain digits with a point.
  tokens.insert(tokens.end(), {"16777217", "0.1", "-0", "9007199254740993", "1e5", "+2.5", "0.000000000001"});
  std::string text = "ncols " + std::to_string(tokens.size()) + "\nnrows 1\ncellsize 1\nxllcenter 0\nyllcenter 0\n";
  for (const auto& t : tokens) text += t + " ";
  const std::string path = write("decimals.asc", text + "\n");
  fGrid f;
  dGrid d;
  ASSERT_TRUE(f.open(path.c_str(), true, USE_EXTENSION, nullptr));
  ASSERT_TRUE(d.open(path.c_str(), true, USE_EXTENSION, nullptr));
  for (size_t i = 0; i < tokens.size(); ++i) {
    // std::from_chars does not accept a leading plus, so the comparison adds 1 to the pointer for
    // it; the reader under test does accept it.
    const char* first = tokens[i].data() + (tokens[i][0] == '+');
    float expectedFloat = 0;
    double expectedDouble = 0;
    // The float is parsed from the text directly. Going through double would round twice and could
    // give a neighbouring float.
    std::from_chars(first, tokens[i].data() + tokens[i].size(), expectedFloat);
    std::from_chars(first, tokens[i].data() + tokens[i].size(), expectedDouble);
    const float gotFloat = f.getValue(static_cast<int>(i), 0);
    const double gotDouble = d.getValue(static_cast<int>(i), 0);
    EXPECT_EQ(std::memcmp(&gotFloat, &expectedFloat, sizeof gotFloat), 0) << tokens[i];
    EXPECT_EQ(std::memcmp(&gotDouble, &expectedDouble, sizeof gotDouble), 0) << tokens[i];
  }
}

}  // namespace
}  // namespace gv::raster

namespace gv::raster {
namespace {

// Devices and FIFOs are no grid files: refused at once with 12 (a FIFO
// without a writer must not block the open, /dev/zero must not be read
// forever).
TEST_F(EngineAscii, NonRegularFilesAreRefusedWith12) {
  const std::string fifo = dir_.file("fifo.asc");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& name : {fifo, std::string("/dev/zero"), dir_.path()}) {
    // The type is passed explicitly, since /dev/zero and the directory have no extension to choose
    // one by.
    for (GRID_TYPE type : {ASCII_GRID, BINARY_GRID}) {
      fGrid g;
      EXPECT_FALSE(g.open(name.c_str(), true, type, nullptr)) << name;
      EXPECT_EQ(g.LastErrorCode(), 12) << name;
    }
  }
  // Asking for the data type must not block on the FIFO either.
  EXPECT_EQ(binaryGridDataType(fifo.c_str()), INVALID_DATA_TYPE);
}

}  // namespace
}  // namespace gv::raster

namespace gv::raster {
namespace {

// The writer on several threads gives the bytes and the progress reports of
// the one-thread writer (which stays the reference).
TEST_F(EngineAscii, ThreadsWriteTheSameBytesAndReports) {
  dGrid g;
  dHeader h;
  h.setNumberCols(701);
  h.setNumberRows(503);  // blocks and rounds that do not divide the rows
  h.setNodataValue(-9999);
  ASSERT_TRUE(g.initialize("", h, 0.0, true, ASCII_GRID));
  // Cells where 7c + 13r is a multiple of 97 are no-data, such as (0, 0); the rest are mostly
  // fractions with many digits. Token lengths therefore vary, and blocks formatted on different
  // threads differ in size and must still be joined in row order.
  for (int r = 0; r < 503; ++r)
    for (int c = 0; c < 701; ++c) g.setValue(c, r, (c * 7 + r * 13) % 97 == 0 ? -9999 : (c - r) / 7.0 + r * 1e-3);
  std::string bytes[2];
  std::vector<std::pair<int, std::string>> reports[2];
  const char* threads[2] = {"1", "7"};
  for (int i = 0; i < 2; ++i) {
    ::setenv("GV_THREADS", threads[i], 1);
    gv::test::progressReports().clear();
    const std::string path = dir_.file(std::string("t") + threads[i] + ".asc");
    ASSERT_TRUE(g.save(path.c_str(), ASCII_GRID, gv::test::recordProgress));
    bytes[i] = gv::test::readFile(path);
    reports[i] = gv::test::progressReports();
  }
  ::unsetenv("GV_THREADS");
  // EXPECT_TRUE rather than EXPECT_EQ, so that a mismatch does not print two files of megabytes.
  EXPECT_TRUE(bytes[0] == bytes[1]);
  // The 352,603 cells have to give a file of real size, so that equality is not shown on a trivial
  // output.
  EXPECT_GT(bytes[0].size(), 3000000u);
  EXPECT_EQ(reports[0], reports[1]);
  EXPECT_EQ(reports[0].size(), 100u);
}

}  // namespace
}  // namespace gv::raster

namespace gv::raster {
namespace {

// The reader on several threads against the one-thread reader: the same
// cells bit for bit, statistics, footer and reports, and the same failures
// wherever the fault lies.
TEST_F(EngineAscii, ThreadsReadWhatOneThreadReads) {
  constexpr int kCols = 613, kRows = 499;
  std::string body;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      // k runs through 0 to 100, so that no-data, NaN and ordinary numbers are spread over the
      // whole grid and each part of the file holds some of them.
      const int k = (c * 31 + r * 17) % 101;
      body += k == 0 ? "-9999" : k == 1 ? "nan" : std::to_string((c - r) * 0.37 + k / 1000.0);
      body += c % 5 == 0 ? "  " : " ";
    }
    // Row 0 ends in CRLF, row 7 is followed by a line of blanks, row 1 ends plainly. A cut between
    // reading threads can thus fall inside a line end or among blanks, and no cell may be lost or
    // read twice there.
    body += r % 3 == 0 ? "\r\n" : r % 7 == 0 ? "\n   \t \n" : "\n";  // CRLF pairs, lines of only blanks
  }
  // The sizes are repeated as text and have to match kCols and kRows, or the reads fail or shift.
  const std::string head = "NCOLS 613\nNROWS 499\nXLLCORNER 10\nYLLCORNER 20\nCELLSIZE 5\nNODATA_VALUE -9999\n";
  // Writes the text to a file named after the thread count, clears the shared reports and sets
  // GV_THREADS only around the open. It returns what open returned, so that the faulty texts can
  // use it too.
  const auto readWith = [&](const char* threads, const std::string& text, dGrid& g) {
    ::setenv("GV_THREADS", threads, 1);
    gv::test::progressReports().clear();
    const bool ok = g.open(write(std::string("r") + threads + ".asc", text).c_str(), true, ASCII_GRID,
                           gv::test::recordProgress);
    ::unsetenv("GV_THREADS");
    return ok;
  };
  const std::string good = head + body + "PROJECTION utm\nNOTES end\n";
  dGrid one, many;
  ASSERT_TRUE(readWith("1", good, one));
  // A copy, because the next readWith clears the shared list.
  const auto oneReports = gv::test::progressReports();
  ASSERT_TRUE(readWith("6", good, many));
  EXPECT_EQ(gv::test::progressReports(), oneReports);
  // One comparison from the first row's pointer covers the whole grid, 613 * 499 * 8 = 2,447,096
  // bytes, and so relies on the rows lying one after another in memory. Bytes are compared because
  // NaN cells are unequal to themselves.
  EXPECT_EQ(std::memcmp(one.getArrayPtr()[0], many.getArrayPtr()[0], sizeof(double) * kCols * kRows), 0);
  EXPECT_EQ(std::memcmp(&one.getArrayPtr()[0][0], &many.getArrayPtr()[0][0], sizeof(double)), 0);
  const double lo1 = one.minimum(), loN = many.minimum(), hi1 = one.maximum(), hiN = many.maximum();
  // Compared as bytes as well: the grid holds NaN cells that are not its no-data value, and a NaN
  // result would fail EXPECT_EQ even if both readers agree.
  EXPECT_EQ(std::memcmp(&lo1, &loN, sizeof lo1), 0) << lo1 << " " << loN;
  EXPECT_EQ(std::memcmp(&hi1, &hiN, sizeof hi1), 0) << hi1 << " " << hiN;
  EXPECT_EQ(many.getHeader().getNotes(), "end");
  EXPECT_EQ(many.getHeader().getProjection(), "utm");

  // The x joins the first token, giving "x-9999", so the fault lies in the very first cell.
  const std::string badFirst = head + "x" + body;
  std::string badLast = head + body;  // a bad token near the end, in the last chunk
  // The search starts four characters before the end and so passes over the blank after the last
  // cell. It finds the blank before that cell, and the bad token lands in the last cell's place.
  badLast.insert(badLast.rfind(' ', badLast.size() - 4), " 1.5q");
  // Cutting 40 characters removes the last few cells, so the file ends before the grid is full.
  const std::string fewer = head + body.substr(0, body.size() - 40);
  const std::string* faulty[] = {&badFirst, &badLast, &fewer};
  for (const std::string* text : faulty) {
    dGrid a, b;
    EXPECT_FALSE(readWith("1", *text, a));
    EXPECT_FALSE(readWith("6", *text, b));
    // The code must not depend on which thread meets the fault, so the one-thread result is the
    // yardstick.
    EXPECT_EQ(a.LastErrorCode(), b.LastErrorCode());
    EXPECT_EQ(b.getArrayPtr(), nullptr);
  }
}

}  // namespace
}  // namespace gv::raster

// SDTS DEM transfers: the header from the descriptive modules, the cell
// rules (feet, the factor 10, voids, values below -1000), failures, and two
// real USGS transfers completed with the modules they lack.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine_test_support.h"
#include "gv/raster/engine.h"
#include "objects_test_support.h"
#include "sdts_test_transfer.h"
#include "test_support.h"

namespace {

using namespace gv::raster;
using gv::test::DemTransfer;
using gv::test::TempDir;

constexpr double kNodata = -32767;

DemTransfer threeByThree(std::vector<std::vector<double>> cells) {
  DemTransfer t;
  t.cells = std::move(cells);
  return t;
}

template <typename Grid>
bool openTransfer(Grid& g, const TempDir& dir, const DemTransfer& t, ProgressFn cb = nullptr) {
  gv::test::writeTransfer(dir.path(), t);
  return g.open(t.cellModule(dir.path()).c_str(), true, USE_EXTENSION, cb);
}

template <typename Grid>
std::vector<std::vector<double>> cellsOf(Grid& g) {
  std::vector<std::vector<double>> out;
  const auto h = g.getHeader();
  for (long r = 0; r < h.getNumberRows(); ++r) {
    out.emplace_back();
    for (long c = 0; c < h.getNumberCols(); ++c) out.back().push_back(g(c, r));
  }
  return out;
}

TEST(EngineSdts, HeaderFromTheDescriptiveModules) {
  TempDir dir;
  DemTransfer t = threeByThree({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  t.columns = 3;
  t.rows = 3;
  dGrid g;
  ASSERT_TRUE(openTransfer(g, dir, t));
  const dHeader h = g.getHeader();
  EXPECT_EQ(h.getNumberCols(), 3);
  EXPECT_EQ(h.getNumberRows(), 3);
  EXPECT_EQ(h.getDx(), 30);
  EXPECT_EQ(h.getDy(), 30);
  EXPECT_EQ(h.getXllcenter(), 660000);
  EXPECT_EQ(h.getYllcenter(), 5000010);
  EXPECT_EQ(h.getNodataValue(), kNodata);
  EXPECT_EQ(cellsOf(g), (std::vector<std::vector<double>>{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}));
  EXPECT_EQ(g.maximum(), 9);
  EXPECT_EQ(g.minimum(), 1);
  EXPECT_TRUE(g.inRam());
  EXPECT_EQ(g.getGridFileType(), SDTS_GRID);
  EXPECT_EQ(g.LastErrorCode(), 0);
}

// 1234CEL0.DDF names 1234LDEF.DDF and the others beside it, whichever case
// the files were written in; the named module itself may be lower case.
TEST(EngineSdts, ModulesFoundByNameWithoutRegardToCase) {
  for (bool lower : {false, true}) {
    TempDir dir;
    DemTransfer t = threeByThree({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    t.lowerCaseNames = lower;
    sGrid g;
    ASSERT_TRUE(openTransfer(g, dir, t)) << lower;
    EXPECT_EQ(g.getHeader().getNumberCols(), 3);
    // Asking for the upper-case name when the files are lower case, the
    // cell module's own name included.
    sGrid again;
    const std::string upper = dir.path() + "/1234CEL0.DDF";
    if (lower) {
      ASSERT_EQ(::access(upper.c_str(), F_OK), -1);
    }
    EXPECT_TRUE(again.open(upper.c_str(), true, SDTS_GRID));
  }
}

TEST(EngineSdts, LowerLeftCentreRoundsUpToTheResolution) {
  struct Case {
    double xmin, ymin;
    double xll, yll;
  };
  for (const Case& c : {Case{115.2, 90.0, 120, 90}, Case{90.0, 115.2, 90, 120},
                        Case{89.999999, 60.00001, 90, 60}, Case{-44.9, -30.0, -30, -30}, Case{-60.5, -0.5, -60, 0}}) {
    TempDir dir;
    DemTransfer t = threeByThree({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}});
    // Points 1 and 2 give xmin, points 1 and 4 give ymin.
    t.corners = {c.xmin, c.ymin, c.xmin + 5, c.ymin + 90, c.xmin + 90, c.ymin + 90, c.xmin + 90, c.ymin + 3};
    fGrid g;
    ASSERT_TRUE(openTransfer(g, dir, t));
    EXPECT_EQ(g.getHeader().getXllcenter(), c.xll) << c.xmin;
    EXPECT_EQ(g.getHeader().getYllcenter(), c.yll) << c.ymin;
  }
}

// Spatial addresses written as 32-bit integers in internal units: scaled
// by IREF's factors and origins before the corner is rounded.
TEST(EngineSdts, BinarySpatialAddressesAreScaled) {
  TempDir dir;
  DemTransfer t = threeByThree({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}});
  t.binaryCorners = true;
  t.sfax = t.sfay = "0.01";
  t.xorg = "600000.0";
  t.yorg = "4000000.0";
  t.corners = {660015.25, 5000004.5, 660010.0, 5000100.0, 660100.0, 5000100.0, 660100.0, 5000020.0};
  dGrid g;
  ASSERT_TRUE(openTransfer(g, dir, t));
  EXPECT_EQ(g.getHeader().getXllcenter(), 660030);  // 660010 is the smaller x
  EXPECT_EQ(g.getHeader().getYllcenter(), 5000010);
}

// The cell rules for every cell type: feet to metres, the factor 10 of
// 10-metre metre DEMs with float cells, values below -1000 and both no-data
// markers to no-data.
TEST(EngineSdts, CellValueRules) {
  struct Case {
    const char* what;
    std::string unit, resolution;
    bool floats;
    double in, out;
  };
  const std::vector<Case> cases = {
      {"feet", "FEET", "30.0", false, 1000, 304},
      {"feet negative", "FEET", "30.0", false, -999, -304},
      {"metres", "METERS", "30.0", false, 1000, 1000},
      {"factor 10", "METERS", "10.0", true, 123.4, 1234},
      {"no factor at 30 m", "METERS", "30.0", true, 123.4, 123},
      {"no factor in feet", "FEET", "10.0", true, 1000.7, 304},
      {"no unit", "", "10.0", true, 123.4, 123},
      {"below -1000", "METERS", "30.0", false, -1001, kNodata},
      {"-1000 stays", "METERS", "30.0", false, -1000, -1000},
      {"second marker", "METERS", "30.0", false, -32766, kNodata},
      {"no-data", "METERS", "30.0", false, -32767, kNodata},
  };
  for (const Case& c : cases) {
    TempDir dir;
    DemTransfer t = threeByThree({{5, 5, 5}, {5, c.in, 5}, {5, 5, 5}});
    t.unit = c.unit;
    t.xResolution = t.yResolution = c.resolution;
    t.floatCells = c.floats;
    dGrid d;
    ASSERT_TRUE(openTransfer(d, dir, t)) << c.what;
    EXPECT_EQ(d(1, 1), c.out) << c.what;
    lGrid l;
    ASSERT_TRUE(l.open(t.cellModule(dir.path()).c_str())) << c.what;
    EXPECT_EQ(l(1, 1), static_cast<std::int32_t>(c.out)) << c.what;
  }
}

// +32767 (a converted result) is a void: the mean of its valid neighbours,
// truncated for integer cells; a void with no valid neighbour is no-data.
// Voids at the edge read outside neighbours as no-data and leave no code.
TEST(EngineSdts, VoidsFilledFromNeighbours) {
  const double V = 32767, N = kNodata;
  TempDir dir;
  DemTransfer t;
  t.columns = 5;
  t.rows = 3;
  t.cells = {{V, 10, 11, N, N}, {20, V, 30, N, V}, {N, N, N, N, V}};
  sGrid s;
  ASSERT_TRUE(openTransfer(s, dir, t));
  EXPECT_EQ(s.LastErrorCode(), 0);
  // (0,0): neighbours 10, 20 -> 15. (1,1): 15 (filled), 10, 11, 20, 30 ->
  // 86/5 = 17.2 -> 17. (4,1) and (4,2): every neighbour no-data or void.
  EXPECT_EQ(cellsOf(s), (std::vector<std::vector<double>>{{15, 10, 11, N, N}, {20, 17, 30, N, N}, {N, N, N, N, N}}));
  dGrid d;
  ASSERT_TRUE(d.open(t.cellModule(dir.path()).c_str()));
  EXPECT_DOUBLE_EQ(d(1, 1), 86.0 / 5);
  EXPECT_EQ(d.LastErrorCode(), 0);
  EXPECT_EQ(d.maximum(), 30);
  EXPECT_EQ(d.minimum(), 10);

  // In feet, 107503 ft... cannot come from 16 bits; a raw -32767 is no-data
  // before any conversion, never a void.
  TempDir dir2;
  DemTransfer f;
  f.cells = {{10, 10, 10}, {10, -32767, 10}, {10, 10, 10}};
  f.nodata = "-9999";
  sGrid g;
  ASSERT_TRUE(openTransfer(g, dir2, f));
  EXPECT_EQ(g(1, 1), -9999);
}

// Rows or values beyond LDEF are skipped; missing ones stay no-data.
TEST(EngineSdts, CellsOutsideTheDeclaredGridAreIgnored) {
  TempDir dir;
  DemTransfer t;
  t.columns = 2;
  t.rows = 2;
  t.cells = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
  dGrid g;
  ASSERT_TRUE(openTransfer(g, dir, t));
  EXPECT_EQ(cellsOf(g), (std::vector<std::vector<double>>{{1, 2}, {5, 6}}));

  TempDir dir2;
  DemTransfer shortRows;
  shortRows.columns = 3;
  shortRows.rows = 3;
  shortRows.cells = {{1}, {2, 3, 4}};
  ASSERT_TRUE(openTransfer(g, dir2, shortRows));
  EXPECT_EQ(cellsOf(g), (std::vector<std::vector<double>>{{1, kNodata, kNodata}, {2, 3, 4},
                                                          {kNodata, kNodata, kNodata}}));
}

TEST(EngineSdts, ProgressReadingSdtsGrid) {
  TempDir dir;
  DemTransfer t;
  t.columns = 20;
  t.rows = 10;
  t.cells.assign(10, std::vector<double>(20, 50));
  for (int c = 0; c < 20; ++c) t.cells[0][c] = kNodata;  // the first row reports nothing
  gv::test::progressReports().clear();
  dGrid g;
  ASSERT_TRUE(openTransfer(g, dir, t, gv::test::recordProgress));
  const auto& reports = gv::test::progressReports();
  ASSERT_FALSE(reports.empty());
  // The first stored elevation is cell 20 of 200: 10 percent.
  EXPECT_EQ(reports.front().first, 10);
  EXPECT_EQ(reports.back().first, 99);  // cells handled before the last one
  int last = 0;
  for (const auto& [percent, message] : reports) {
    EXPECT_GT(percent, last);
    EXPECT_EQ(message, "Reading SDTS Grid");
    last = percent;
  }
}

// A progress handler that closes the grid being read: the read stops at
// that report and the grid is left empty.
TEST(EngineSdts, ACallbackClosingTheGridStopsTheRead) {
  TempDir dir;
  DemTransfer t;
  t.columns = 20;
  t.rows = 10;
  t.cells.assign(10, std::vector<double>(20, 50));
  t.cells[9][19] = 32767;  // a void the filling would reach
  struct Context {
    dGrid grid;
    int reports = 0;
  } context;
  const ProgressFn closing(
      [](void* c, int, const char*) {
        auto* ctx = static_cast<Context*>(c);
        ++ctx->reports;
        ctx->grid.close();
      },
      &context);
  gv::test::writeTransfer(dir.path(), t);
  EXPECT_FALSE(context.grid.open(t.cellModule(dir.path()).c_str(), true, USE_EXTENSION, closing));
  EXPECT_EQ(context.reports, 1);
  EXPECT_EQ(context.grid.getArrayPtr(), nullptr);
  EXPECT_EQ(context.grid.getHeader().getNumberRows(), 0);
  // The grid is usable afterwards.
  EXPECT_TRUE(context.grid.open(t.cellModule(dir.path()).c_str()));
  EXPECT_EQ(context.grid(19, 9), 50);
}

// A missing module, a header that describes no grid, a cell module that is
// no ISO 8211 file: 413 and an empty grid.
TEST(EngineSdts, BadTransfersRecord413) {
  struct Case {
    const char* what;
    void (*change)(DemTransfer&);
  };
  const std::vector<Case> cases = {
      {"no IDEN", [](DemTransfer& t) { t.omit = {"IDEN"}; }},
      {"no DDOM", [](DemTransfer& t) { t.omit = {"DDOM"}; }},
      {"no IREF", [](DemTransfer& t) { t.omit = {"IREF"}; }},
      {"no XREF", [](DemTransfer& t) { t.omit = {"XREF"}; }},
      {"no SPDM", [](DemTransfer& t) { t.omit = {"SPDM"}; }},
      {"no LDEF", [](DemTransfer& t) { t.omit = {"LDEF"}; }},
      {"no RSDF", [](DemTransfer& t) { t.omit = {"RSDF"}; }},
      {"no columns", [](DemTransfer& t) { t.columns = 0; }},
      {"negative rows", [](DemTransfer& t) { t.rows = -3; }},
      {"zero resolution", [](DemTransfer& t) { t.xResolution = "0.0"; }},
      {"resolution no number", [](DemTransfer& t) { t.yResolution = "x"; }},
      {"more cells than bytes", [](DemTransfer& t) { t.columns = 100000; t.rows = 100000; }},
          {"infinite corner", [](DemTransfer& t) { t.corners[0] = t.corners[2] = INFINITY; }},
  };
  for (const Case& c : cases) {
    TempDir dir;
    DemTransfer t = threeByThree({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    c.change(t);
    dGrid g;
    EXPECT_FALSE(openTransfer(g, dir, t)) << c.what;
    EXPECT_EQ(g.LastErrorCode(), 413) << c.what;
    EXPECT_EQ(g.getHeader().getNumberRows(), 0) << c.what;
    EXPECT_EQ(g.getArrayPtr(), nullptr) << c.what;
  }
  TempDir dir;
  DemTransfer t = threeByThree({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  gv::test::writeTransfer(dir.path(), t);
  gv::test::writeFile(t.cellModule(dir.path()), "not an ISO 8211 file at all, but long enough");
  dGrid g;
  EXPECT_FALSE(g.open(t.cellModule(dir.path()).c_str()));
  EXPECT_EQ(g.LastErrorCode(), 413);
  EXPECT_FALSE(g.open((dir.path() + "/CEL0.DD").c_str(), true, SDTS_GRID));
  EXPECT_EQ(g.LastErrorCode(), 413);
  // Disk-based SDTS is refused before anything is read.
  gv::test::writeTransfer(dir.path(), t);
  EXPECT_FALSE(g.open(t.cellModule(dir.path()).c_str(), false));
  EXPECT_EQ(g.LastErrorCode(), 403);
}

// Diagnostics on standard output name what could not be read; a module
// that cannot be read past its start keeps what was found elsewhere.
TEST(EngineSdts, DiagnosticsOnStandardOutput) {
  struct Case {
    const char* module;  // damaged or missing
    std::string replacement;  // empty: the module is missing
    bool opens;
    std::string expected;  // the start of the output; the file name follows
  };
  const std::string ddrOnly = [] {
    gv::test::Iso8211Writer w({{"IDEN", "1600;&", "Identification", "MODN!RCID", "(A,I)"}});
    return w.bytes();
  }();
  // A leader that is fine and a directory without its terminator.
  std::string badDirectory = ddrOnly;
  badDirectory[badDirectory.find('\x1e')] = 'x';
  const std::vector<Case> cases = {
      {"LDEF", "", false, "\nCAN'T OPEN 'dem' LDEF FILE "},
      {"SPDM", "", false, "\nCAN'T OPEN 'dem' SPDM FILE "},
      {"IREF", "", false, "\nERROR OPENING FILE "},
      {"IDEN", badDirectory, true, "\n*** ERROR READING DDR ***"},
      {"IDEN", ddrOnly + "00030 D     00020   1104garbage", true,
       "\nERROR READING DATA RECORD SUBFIELD (IDEN MODULE)"},
      {"DDOM", ddrOnly + "0003", true, "\nERROR READING DATA RECORD SUBFIELD (AHDR MODULE)"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    DemTransfer t = threeByThree({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    if (c.replacement.empty()) t.omit = {c.module};
    gv::test::writeTransfer(dir.path(), t);
    if (!c.replacement.empty()) gv::test::writeFile(dir.path() + "/" + t.name(c.module), c.replacement);
    dGrid g;
    ::testing::internal::CaptureStdout();
    const bool opened = g.open(t.cellModule(dir.path()).c_str());
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(opened, c.opens) << c.module;
    EXPECT_EQ(out.substr(0, c.expected.size()), c.expected) << c.module << ": " << out;
    if (!c.opens) {
      EXPECT_NE(out.find(t.name(c.module)), std::string::npos) << out;
    }
  }
}

// ---- real USGS transfers, completed with the modules they lack ----

const std::string kCentralLake = GV_TEST_DATA_DIR "/sdts/central-lake-partial";
const std::string kBlackForest = GV_TEST_DATA_DIR "/sdts/black-forest-partial";

void copyDirectory(const std::string& from, const std::string& to) {
  for (const auto& entry : std::filesystem::directory_iterator(from)) {
    gv::test::writeFile(to + "/" + entry.path().filename().string(), gv::test::readFile(entry.path()));
  }
}

std::size_t decimalAt(const std::string& bytes, std::size_t at, std::size_t count) {
  return std::stoul(bytes.substr(at, count));
}

// The Central Lake cell module decoded by hand: one record with a reused
// leader and directory, then field areas of the same size; the values are
// the CVLS field of each, two bytes big-endian per cell.
std::vector<std::vector<std::int16_t>> decodeCentralLakeCells(const std::string& bytes) {
  const std::size_t ddr = decimalAt(bytes, 0, 5);
  const std::size_t length = decimalAt(bytes, ddr, 5);
  const std::size_t base = decimalAt(bytes, ddr + 12, 5);
  const std::size_t lengthSize = decimalAt(bytes, ddr + 20, 1), positionSize = decimalAt(bytes, ddr + 21, 1);
  EXPECT_EQ(bytes[ddr + 6], 'R');
  const std::size_t entry = 4 + lengthSize + positionSize;
  std::size_t cvlsLength = 0, cvlsPosition = 0;
  for (std::size_t at = ddr + 24; at + entry < ddr + base; at += entry) {
    if (bytes.compare(at, 4, "CVLS") == 0) {
      cvlsLength = decimalAt(bytes, at + 4, lengthSize);
      cvlsPosition = decimalAt(bytes, at + 4 + lengthSize, positionSize);
    }
  }
  std::vector<std::vector<std::int16_t>> rows;
  const std::size_t area = length - base;
  for (std::size_t k = 0;; ++k) {
    // The first record's field area follows its leader and directory; the
    // later ones follow each other.
    const std::size_t start = k == 0 ? ddr + base : ddr + length + (k - 1) * area;
    if (start + area > bytes.size()) break;
    rows.emplace_back();
    for (std::size_t i = 0; i < (cvlsLength - 1) / 2; ++i) {
      const std::size_t at = start + cvlsPosition + 2 * i;
      rows.back().push_back(static_cast<std::int16_t>((static_cast<unsigned char>(bytes[at]) << 8) |
                                                      static_cast<unsigned char>(bytes[at + 1])));
    }
  }
  return rows;
}

class RealSdtsTransfer : public gv::test::GridObjectTest {};

TEST_F(RealSdtsTransfer, PartialTransfersFailWith413) {
  for (const std::string& cells : {kCentralLake + "/abcdcell.ddf", kBlackForest + "/3814cel0.ddf"}) {
    auto g = newGrid();
    EXPECT_FALSE(open(g.get(), cells)) << cells;
    EXPECT_EQ(gv::test::lastError(g.get()), 413) << cells;
  }
}

TEST_F(RealSdtsTransfer, CentralLakeCompletedReadsEveryCell) {
  copyDirectory(kCentralLake, dir_.path());
  const std::string cellFile = dir_.file("abcdcell.ddf");
  const auto rows = decodeCentralLakeCells(gv::test::readFile(cellFile));
  ASSERT_EQ(rows.size(), 472u);
  ASSERT_EQ(rows[0].size(), 339u);
  // The missing modules, from the cell module's own record and value counts.
  gv::test::writeLdef(dir_.file("abcdldef.ddf"), static_cast<long>(rows.size()), static_cast<long>(rows[0].size()));
  gv::test::writeRsdf(dir_.file("abcdrsdf.ddf"));

  auto g = newGrid();
  ASSERT_TRUE(open(g.get(), cellFile));
  EXPECT_EQ(gv::test::lastError(g.get()), 0);
  gv::platform::ComPtr<IgvHeader> h;
  ASSERT_EQ(g->get_Header(h.put()), S_OK);
  LONG cols = 0, nrows = 0;
  double dx = 0, xll = 0, yll = 0;
  h->get_NumberCols(&cols);
  h->get_NumberRows(&nrows);
  h->get_dX(&dx);
  h->get_XllCenter(&xll);
  h->get_YllCenter(&yll);
  EXPECT_EQ(cols, 339);
  EXPECT_EQ(nrows, 472);
  EXPECT_EQ(dx, 30);
  EXPECT_EQ(xll, 666030);
  EXPECT_EQ(yll, 5026590);
  VARIANT nd;
  VariantInit(&nd);
  h->get_NodataValue(&nd);
  EXPECT_EQ(gv::test::number(nd), kNodata);

  long data = 0, mismatches = 0;
  for (LONG r = 0; r < 472; ++r) {
    for (LONG c = 0; c < 339; ++c) {
      const int raw = rows[r][c];
      ASSERT_NE(raw, 32767) << "no voids in this transfer";
      const double expected = raw < -1000 ? kNodata : raw;
      if (expected != kNodata) ++data;
      if (gv::test::number(*value(g.get(), c, r).get()) != expected) ++mismatches;
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(data, 100000);  // the lake shore DEM is mostly data
  EXPECT_EQ(gv::test::lastError(g.get()), 0);
}

TEST_F(RealSdtsTransfer, BlackForestCompletedWithFloatCells) {
  copyDirectory(kBlackForest, dir_.path());
  const long rows = 1391, cols = 1087;
  std::vector<std::vector<double>> cells(rows, std::vector<double>(cols));
  for (long r = 0; r < rows; ++r)
    for (long c = 0; c < cols; ++c) cells[r][c] = 2113.0 + ((r * 131 + c * 17) % 23542) / 100.0;
  cells[0][0] = -32767.0;  // void area
  cells[5][7] = -32766.0;  // fill value
  gv::test::writeCells(dir_.file("3814cel0.ddf"), cells, true);

  auto g = newGrid();
  ASSERT_TRUE(open(g.get(), dir_.file("3814cel0.ddf")));
  gv::platform::ComPtr<IgvHeader> h;
  ASSERT_EQ(g->get_Header(h.put()), S_OK);
  LONG ncols = 0, nrows = 0;
  double dx = 0, dy = 0, xll = 0, yll = 0;
  h->get_NumberCols(&ncols);
  h->get_NumberRows(&nrows);
  h->get_dX(&dx);
  h->get_dY(&dy);
  h->get_XllCenter(&xll);
  h->get_YllCenter(&yll);
  EXPECT_EQ(ncols, 1087);
  EXPECT_EQ(nrows, 1391);
  EXPECT_EQ(dx, 10);
  EXPECT_EQ(dy, 10);
  // The raster's top-left centre (RSDF) is 521610, 4330710: the lower-left
  // centre is 1390 rows of 10 m below it.
  EXPECT_EQ(xll, 521610);
  EXPECT_EQ(yll, 4330710 - 13900);

  long mismatches = 0;
  for (LONG r = 0; r < rows; ++r) {
    for (LONG c = 0; c < cols; ++c) {
      // Metres at 10 m: decimetres, truncated.
      const double f = static_cast<float>(cells[r][c]);
      const double expected = f < -1000 ? kNodata : std::trunc(f * 10);
      if (gv::test::number(*value(g.get(), c, r).get()) != expected) ++mismatches;
    }
  }
  EXPECT_EQ(mismatches, 0);
  VARIANT hi;
  VariantInit(&hi);
  g->get_Maximum(&hi);
  EXPECT_EQ(gv::test::number(hi), std::trunc(static_cast<double>(static_cast<float>(2113.0 + 23541 / 100.0)) * 10));
}

}  // namespace

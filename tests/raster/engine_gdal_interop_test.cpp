// Interoperability with GDAL's AAIGrid driver, an independent reader and
// writer of ASCII grids: it reads what we write with the same values and
// georeference, and we read what it writes (corner form, its own spacing).
// Skipped when the GDAL tools are not installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "gv/raster/typed_grid.h"
#include "test_support.h"

namespace gv::raster {
namespace {

bool haveGdal() { return gv::test::runCommand("command -v gdalinfo >/dev/null 2>&1 && command -v gdal_translate >/dev/null 2>&1") == 0; }

class EngineGdalInterop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveGdal()) GTEST_SKIP() << "gdalinfo/gdal_translate not on PATH";
  }
  // A 3 x 2 double grid whose values float holds exactly (GDAL reads AAIGrid
  // cells as 32-bit floats), one of them no-data, at UTM-size coordinates.
  std::string writeSample() {
    dGrid g;
    dHeader h;
    h.setNumberCols(3);
    h.setNumberRows(2);
    h.setXllcenter(500000.5);
    h.setYllcenter(4235005.5);
    h.setDx(30);
    h.setDy(30);
    h.setNodataValue(-9999);
    const std::string path = dir_.file("ours.asc");
    EXPECT_TRUE(g.initialize(path.c_str(), h, 0.0, true, USE_EXTENSION));
    const double cells[] = {1.5, 2.25, -9999, -7.125, 100, 3};
    for (int i = 0; i < 6; ++i) g.setValue(i % 3, i / 3, cells[i]);
    EXPECT_TRUE(g.save("", USE_EXTENSION, nullptr));
    return path;
  }
  gv::test::TempDir dir_;
};

TEST_F(EngineGdalInterop, GdalinfoReadsOurGridWithItsGeoreferenceAndStatistics) {
  const std::string path = writeSample();
  std::string out;
  ASSERT_EQ(gv::test::runCommand("gdalinfo -stats '" + path + "' 2>&1", &out), 0) << out;
  // The origin is the upper-left corner: centre x - 15, centre y + 30 + 15.
  EXPECT_NE(out.find("Origin = (499985.500000000000000,4235050.500000000000000)"), std::string::npos) << out;
  EXPECT_NE(out.find("Pixel Size = (30.000000000000000,-30.000000000000000)"), std::string::npos) << out;
  EXPECT_NE(out.find("Minimum=-7.125, Maximum=100.000"), std::string::npos) << out;
  EXPECT_NE(out.find("NoData Value=-9999"), std::string::npos) << out;
}

// Cells that are not square are written with DX and DY, which GDAL reads.
TEST_F(EngineGdalInterop, GdalReadsRectangularCells) {
  dGrid g;
  dHeader h;
  h.setNumberCols(2);
  h.setNumberRows(1);
  h.setXllcenter(5);
  h.setYllcenter(10);
  h.setDx(10);
  h.setDy(20);
  const std::string path = dir_.file("rect.asc");
  ASSERT_TRUE(g.initialize(path.c_str(), h, 1.0, true, USE_EXTENSION));
  ASSERT_TRUE(g.save("", USE_EXTENSION, nullptr));
  std::string out;
  ASSERT_EQ(gv::test::runCommand("gdalinfo '" + path + "' 2>&1", &out), 0) << out;
  EXPECT_NE(out.find("Origin = (0.000000000000000,20.000000000000000)"), std::string::npos) << out;
  EXPECT_NE(out.find("Pixel Size = (10.000000000000000,-20.000000000000000)"), std::string::npos) << out;
}

TEST_F(EngineGdalInterop, WeReadWhatGdalWritesFromOurGrid) {
  const std::string ours = writeSample();
  const std::string theirs = dir_.file("theirs.asc");
  std::string out;
  ASSERT_EQ(gv::test::runCommand("gdal_translate -q -of AAIGrid '" + ours + "' '" + theirs + "' 2>&1", &out), 0)
      << out;
  ASSERT_NE(gv::test::readFile(theirs).find("xllcorner"), std::string::npos);
  dGrid a, b;
  ASSERT_TRUE(a.open(ours.c_str(), true, USE_EXTENSION, nullptr));
  ASSERT_TRUE(b.open(theirs.c_str(), true, USE_EXTENSION, nullptr));
  EXPECT_EQ(b.getHeader().getXllcenter(), a.getHeader().getXllcenter());
  EXPECT_EQ(b.getHeader().getYllcenter(), a.getHeader().getYllcenter());
  EXPECT_EQ(b.getHeader().getDx(), 30.0);
  EXPECT_EQ(b.getHeader().getNodataValue(), -9999.0);
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(b.getValue(c, r), a.getValue(c, r)) << c << "," << r;
  }
  EXPECT_EQ(b.minimum(), -7.125);
  EXPECT_EQ(b.maximum(), 100.0);
}

TEST_F(EngineGdalInterop, GdalReadsOurDoubleCellsLosslesslyAsFloat64) {
  dGrid g;
  dHeader h;
  h.setNumberCols(2);
  h.setNumberRows(1);
  const std::string path = dir_.file("d.asc");
  ASSERT_TRUE(g.initialize(path.c_str(), h, 1234.5678, true, USE_EXTENSION));
  g.setValue(1, 0, 0.1);
  ASSERT_TRUE(g.save("", USE_EXTENSION, nullptr));
  const std::string theirs = dir_.file("d_gdal.asc");
  std::string out;
  ASSERT_EQ(gv::test::runCommand("gdal_translate -q --config AAIGRID_DATATYPE Float64 -of AAIGrid '" + path +
                                     "' '" + theirs + "' 2>&1",
                                 &out),
            0)
      << out;
  dGrid back;
  ASSERT_TRUE(back.open(theirs.c_str(), true, USE_EXTENSION, nullptr));
  EXPECT_EQ(back.getValue(0, 0), 1234.5678);
  EXPECT_EQ(back.getValue(1, 0), 0.1);
}

// GDAL has no driver for .bgd files, but its ENVI driver reads raw cells
// after a header of a given size: described by an ENVI header beside it, our
// file must show GDAL the same cells (an independent check of the layout).
TEST_F(EngineGdalInterop, GdalReadsTheCellsOfOurBinaryGridThroughAnEnviHeader) {
  dGrid g;
  dHeader h;
  h.setNumberCols(3);
  h.setNumberRows(2);
  const std::string path = dir_.file("cells.bgd");
  ASSERT_TRUE(g.initialize(path.c_str(), h, 0.0, true, USE_EXTENSION));
  const double cells[] = {1.25, -2.5, 3.0, 4.0, 5.5, 1000.125};
  for (int i = 0; i < 6; ++i) g.setValue(i % 3, i / 3, cells[i]);
  ASSERT_TRUE(g.save("", USE_EXTENSION, nullptr));
  gv::test::writeFile(dir_.file("cells.hdr"),
                      "ENVI\nsamples = 3\nlines = 2\nbands = 1\nheader offset = 562\nfile type = ENVI Standard\n"
                      "data type = 5\ninterleave = bsq\nbyte order = 0\n");
  std::string out;
  ASSERT_EQ(gv::test::runCommand("gdalinfo -stats '" + path + "' 2>&1", &out), 0) << out;
  EXPECT_NE(out.find("Minimum=-2.500, Maximum=1000.125"), std::string::npos) << out;
  const std::string text = dir_.file("cells.xyz");
  ASSERT_EQ(gv::test::runCommand("gdal_translate -q -of XYZ '" + path + "' '" + text + "' 2>&1", &out), 0) << out;
  // XYZ lists the cells row by row from the top: the file's order.
  std::string expected;
  for (int i = 0; i < 6; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "%d.5 %d.5 %.10g\n", i % 3, i / 3, cells[i]);
    expected += line;
  }
  EXPECT_EQ(gv::test::readFile(text), expected);
}

}  // namespace
}  // namespace gv::raster

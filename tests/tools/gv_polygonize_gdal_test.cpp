// gv polygonize and gv rasterize beside GDAL on the same inputs: OGR reads
// every polygon gv writes (one ring each, its PolygonID), on real class grids
// without corner contacts gv finds as many polygons of each value as
// gdal_polygonize.py finds regions (the rings differ by design: gv thins
// them and writes outer rings only), and gv burns the cells gdal_rasterize
// burns along axis-aligned lines. Skipped where GDAL's tools are absent.
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tool_fixture.h"

namespace gv::test {
namespace {

using Counts = std::map<long, long>;  // value -> number of polygons

class PolygonizeGdalTest : public ToolTest {
 protected:
  void SetUp() override {
    for (const char* tool : {"gdal_polygonize.py", "ogrinfo", "ogr2ogr", "gdal_rasterize", "gdal_translate"})
      if (!haveTool(tool)) GTEST_SKIP() << tool << " is not installed (GDAL's tools)";
    for (const char* library : {GV_ANALYSIS_LIBRARY, GV_FEATURE_LIBRARY, GV_TABLE_LIBRARY})
      ASSERT_EQ(ScopedRegistry::registerLibrary(library), S_OK) << library;
  }
  static std::string data(const std::string& name) { return std::string(GV_TEST_DATA_DIR) + "/analysis/" + name; }

  // ogrinfo's reading of every feature of path: the value of field, one per
  // polygon, each checked to be a polygon of one ring.
  static Counts polygonsByValue(const std::string& path, const std::string& field) {
    std::string text;
    EXPECT_EQ(runCommand("ogrinfo -al -q '" + path + "' 2>&1", &text), 0) << text;
    EXPECT_EQ(text.find("ERROR"), std::string::npos) << text.substr(0, 2000);
    Counts counts;
    std::istringstream lines(text);
    std::string line;
    long features = 0, polygons = 0;
    const std::string valueStart = "  " + field + " (";
    while (std::getline(lines, line)) {
      if (line.rfind("OGRFeature(", 0) == 0) ++features;
      if (line.rfind(valueStart, 0) == 0) ++counts[std::stol(line.substr(line.find(" = ") + 3))];
      if (line.rfind("  POLYGON ((", 0) == 0) {
        ++polygons;
        if (field == "PolygonID") {
          EXPECT_EQ(line.find("),("), std::string::npos) << "one ring only";
        }
      }
    }
    EXPECT_EQ(polygons, features);
    return counts;
  }

  // The cells of an ASCII grid as numbers, after its six header lines.
  static std::vector<long> cellsOf(const std::string& path) {
    std::istringstream in(readFile(path));
    std::string line;
    for (int i = 0; i < 6; ++i) std::getline(in, line);
    std::vector<long> cells;
    std::string word;
    while (in >> word && (word[0] == '-' || (word[0] >= '0' && word[0] <= '9'))) cells.push_back(std::stol(word));
    return cells;
  }
};

TEST_F(PolygonizeGdalTest, OgrReadsEveryPolygonAndGdalFindsTheSameRegions) {
  for (const char* grid : {"jacksboro_classes.asc", "terra_classes.asc"}) {
    SCOPED_TRACE(grid);
    const std::string ours = dir_.file(std::string("gv_") + grid + ".shp");
    const GvRun run = runGv({"polygonize", data(grid), ours});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string theirs = dir_.file(std::string("gdal_") + grid + ".shp");
    std::string out;
    ASSERT_EQ(runCommand("gdal_polygonize.py -q '" + data(grid) + "' -f 'ESRI Shapefile' '" + theirs + "' 2>&1", &out),
              0)
        << out;
    const Counts gv = polygonsByValue(ours, "PolygonID");
    const Counts gdal = polygonsByValue(theirs, "DN");
    EXPECT_GT(gv.size(), 5u) << "a real class grid has many classes";
    EXPECT_EQ(gv, gdal);
  }
}

TEST_F(PolygonizeGdalTest, AxisAlignedLinesBurnTheCellsGdalBurns) {
  // Written by OGR, an independent writer: a horizontal and a vertical line,
  // a line that turns, and a line drawn backwards, all between cell centres
  // of a 12 x 10 grid of 2 m cells whose lower-left corner is (100, 200).
  const std::string csv = dir_.file("lines.csv");
  writeFile(csv,
            "WKT,id\n"
            "\"LINESTRING (103 203,115 203)\",1\n"
            "\"LINESTRING (105 207,105 217)\",2\n"
            "\"LINESTRING (121 219,109 219,109 211)\",3\n"
            "\"LINESTRING (123 201,123 213)\",4\n");
  const std::string shp = dir_.file("lines.shp");
  std::string out;
  ASSERT_EQ(runCommand("ogr2ogr -f 'ESRI Shapefile' '" + shp + "' '" + csv + "' 2>&1", &out), 0) << out;

  const GvRun run = runGv({"rasterize", shp, dir_.file("gv.asc"), "--cols", "12", "--rows", "10", "--cellsize", "2",
                           "--xll", "101", "--yll", "201", "--value", "1", "--nodata", "0"});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(runCommand("gdal_rasterize -q -burn 1 -ot Int16 -a_nodata 0 -te 100 200 124 220 -tr 2 2 '" + shp + "' '" +
                           dir_.file("gdal.tif") + "' && gdal_translate -q -of AAIGrid '" + dir_.file("gdal.tif") +
                           "' '" + dir_.file("gdal.asc") + "' 2>&1",
                       &out),
            0)
      << out;
  const std::vector<long> ours = cellsOf(dir_.file("gv.asc")), theirs = cellsOf(dir_.file("gdal.asc"));
  ASSERT_EQ(ours.size(), 120u);
  EXPECT_EQ(ours, theirs);
  long burnt = 0;
  for (long cell : ours) burnt += cell;
  EXPECT_EQ(burnt, 7 + 6 + 7 + 4 + 7) << "every cell of every line, the turn's corner once";
}

}  // namespace
}  // namespace gv::test

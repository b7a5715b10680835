// gv merge, replace, fill, clip and measure end to end; clip areas checked
// against GEOS through GDAL's Python bindings where they are installed.
#include <sstream>
#include <string>

#include "tool_fixture.h"

namespace gv::test {
namespace {

// Each test runs gv as a user would and compares its exit status, its error text and the files it
// writes. The grids a_ and b_ are written while the fixture is constructed, so they exist before
// SetUp runs, and each test gets fresh copies it may overwrite. nc_ points into the shared test
// data and is only read.
class GeometryToolTest : public ToolTest {
 protected:
  void SetUp() override {
    for (const char* library : {GV_ANALYSIS_LIBRARY, GV_FEATURE_LIBRARY, GV_TABLE_LIBRARY})
      ASSERT_EQ(ScopedRegistry::registerLibrary(library), S_OK);
  }
  std::string grid(const std::string& name, const std::string& text) {
    const std::string path = dir_.file(name);
    writeFile(path, text);
    return path;
  }
  // The cells lie between the end of the NODATA_VALUE line and PROJECTION. The search is
  // case-sensitive, so it fits grids gv wrote, not the lower-case headers of the inputs here.
  // Without a PROJECTION line the count runs past the end and substr returns the rest.
  static std::string cellsOf(const std::string& asc) {
    const std::string text = readFile(asc);
    const auto start = text.find("NODATA_VALUE");
    const auto body = text.find('\n', start) + 1;
    return text.substr(body, text.find("PROJECTION") - body);
  }
  const std::string a_ = grid("a.asc", "ncols 3\nnrows 2\nxllcenter 0\nyllcenter 0\ncellsize 1\nnodata_value -9999\n"
                                       "1 2 3\n4 -9999 6\n");
  // Overlaps a_ in one cell, the centre (2, 1), where a_ holds 3 and b_ holds 9.
  const std::string b_ = grid("b.asc", "ncols 2\nnrows 2\nxllcenter 2\nyllcenter 1\ncellsize 1\nnodata_value -9999\n"
                                       "7 8\n9 10\n");
  const std::string nc_ = std::string(GV_TEST_DATA_DIR) + "/feature/nc.shp";
};

TEST_F(GeometryToolTest, MergeReplaceAndFillWriteTheirGrids) {
  const std::string merged = dir_.file("m.asc");
  GvRun run = runGv({"merge", merged, a_, b_});
  ASSERT_EQ(run.status, 0) << run.err;
  // The union covers x 0 to 3 and y 0 to 2, top row first. The shared cell keeps 3 from the grid
  // named first, and corners neither grid covers become no-data.
  EXPECT_EQ(cellsOf(merged), "-9999 -9999 7 8 \n1 2 3 10 \n4 -9999 6 -9999 \n");

  run = runGv({"replace", a_, "2", "5", "-o", dir_.file("r.asc")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(cellsOf(dir_.file("r.asc")), "1 5 3 \n4 -9999 6 \n");
  // Must come after the merge and the -o run, which need a_ as written. The 2 still in the result
  // shows that -o left the input alone.
  run = runGv({"replace", a_, "-9999", "0"});  // in place
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(cellsOf(a_), "1 2 3 \n4 0 6 \n");

  // The hole sees 2 above and 4, 6 beside it at one cell, 1 and 3 diagonally.
  const std::string holed = grid("h.asc", "ncols 3\nnrows 2\nxllcenter 0\nyllcenter 0\ncellsize 1\n"
                                          "nodata_value -9999\n1 2 3\n4 -9999 6\n");
  run = runGv({"fill", holed, dir_.file("f.asc")});
  ASSERT_EQ(run.status, 0) << run.err;
  // Weights are one over the squared distance: (2 + 4 + 6 + (1 + 3) / 2) / (3 + 2 / 2) = 14 / 4 =
  // 3.5.
  EXPECT_EQ(cellsOf(dir_.file("f.asc")), "1 2 3 \n4 3.5 6 \n");
}

TEST_F(GeometryToolTest, RefusalsKeepTheOutput) {
  // Same as b_ but with cell size 2, which cannot be merged with the cell size 1 of a_.
  const std::string other = grid("c.asc", "ncols 2\nnrows 2\nxllcenter 2\nyllcenter 1\ncellsize 2\nnodata_value -9999\n"
                                          "7 8\n9 10\n");
  const std::string out = grid("out.asc", "old");
  GvRun run = runGv({"merge", out, a_, other});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("error 1005"), std::string::npos) << run.err;
  EXPECT_EQ(readFile(out), "old");
  EXPECT_EQ(runGv({"merge", out}).status, 2);
  EXPECT_EQ(runGv({"replace", a_, "x", "1"}).status, 2);
  EXPECT_EQ(runGv({"clip", "glue", nc_, nc_, dir_.file("o.shp")}).status, 2);
  // 100 is a well-formed number, so this fails while running, with status 1, not as a usage error
  // with status 2.
  run = runGv({"clip", "union", nc_, nc_, dir_.file("o.shp"), "--index-b", "100"});
  EXPECT_EQ(run.status, 1);
  // The colon keeps longer codes such as 1005 from matching.
  EXPECT_NE(run.err.find("error 1:"), std::string::npos) << run.err;
}

TEST_F(GeometryToolTest, MeasureJson) {
  const std::string lines = std::string(GV_TEST_DATA_DIR) + "/feature/polyline.shp";
  GvRun run = runGv({"measure", lines, "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  // rfind from position 0 matches only at the start of the output.
  EXPECT_EQ(run.out.rfind("[{\"index\":0,\"length\":", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("\"perimeter\":null,\"area\":null}"), std::string::npos) << run.out;
  run = runGv({"measure", nc_, "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.rfind("[{\"index\":0,\"length\":null,\"perimeter\":1.44", 0), 0u) << run.out;
}

TEST_F(GeometryToolTest, ClipAgreesWithGeosByArea) {
  if (runCommand("/usr/bin/python3 -c 'import osgeo.ogr' 2>/dev/null") != 0)
    GTEST_SKIP() << "GDAL's Python bindings are not installed";
  // Neighbouring counties (0 and 1 touch, 0 and 2 are apart), and a county
  // against the union of itself and its neighbour.
  std::string args;
  for (const char* op : {"union", "difference", "xor"}) {
    const std::string out = dir_.file(std::string(op) + ".shp");
    GvRun run = runGv({"clip", op, nc_, nc_, out, "--index-b", "1"});
    ASSERT_EQ(run.status, 0) << op << ": " << run.err;
    args += std::string(" ") + op + "=" + out;
  }
  std::string report;
  ASSERT_EQ(runCommand("/usr/bin/python3 " + std::string(GV_TOOLS_TEST_DIR) + "/geos_areas.py " + nc_ +
                           " 0 1" + args,
                       &report),
            0)
      << report;
  std::istringstream lines(report);
  std::string op;
  double geos = 0, ours = 0;
  int compared = 0;
  while (lines >> op >> geos >> ours) {
    EXPECT_NEAR(ours, geos, 1e-9 * geos) << op;
    ++compared;
  }
  // The loop ends at the first line it cannot parse, so an empty or cut report would otherwise
  // pass without comparing all three operations.
  EXPECT_EQ(compared, 3) << report;
}

}  // namespace
}  // namespace gv::test

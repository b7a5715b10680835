// gv polygonize end to end: the polygons it saves (read back through the
// shapefile object), the connection grid, progress lines, usage errors
// (exit 2), failures of the objects as "gv: error CODE: MESSAGE" (exit 1),
// and an existing output left as it was when the command fails.
#include <string>
#include <vector>

#include "gv/typelib/gvfeature.h"
#include "shapefile_columns.h"
#include "tool_fixture.h"

namespace gv::test {
namespace {

using gv::platform::Bstr;
using gv::platform::ComPtr;

class PolygonizeTest : public ToolTest {
 protected:
  void SetUp() override {
    for (const char* library : {GV_ANALYSIS_LIBRARY, GV_FEATURE_LIBRARY, GV_TABLE_LIBRARY})
      ASSERT_EQ(ScopedRegistry::registerLibrary(library), S_OK) << library;
  }
  // An ASCII grid of the given rows (from the top), 10 m cells, no-data -9999.
  std::string grid(const std::string& name, const std::string& rows, int cols, int nrows) {
    const std::string path = dir_.file(name);
    writeFile(path, "ncols " + std::to_string(cols) + "\nnrows " + std::to_string(nrows) +
                        "\nxllcenter 5\nyllcenter 5\ncellsize 10\nnodata_value -9999\n" + rows);
    return path;
  }
  // The PolygonID of every shape of a saved shapefile, in order.
  static std::vector<long> polygonIds(const std::string& path) {
    ComPtr<IgvShapefile> shapes;
    EXPECT_EQ(gv::platform::createInstance("Gvfeature.gvShapefile", shapes), S_OK);
    Bstr name(path);
    VARIANT_BOOL ok = 0;
    shapes->Open(name.get(), nullptr, &ok);
    EXPECT_EQ(ok, 1) << path;
    return integerColumn(*shapes.get());
  }
  static std::string chequer() { return "1 2\n2 1\n"; }
};

TEST_F(PolygonizeTest, SavesOnePolygonPerRegion) {
  // Two regions of 1 and 2 and a no-data cell; the class 1 region surrounds
  // the 2 and is found first (bottom row first, left to right).
  const std::string in = grid("c.asc", "1 1 1\n1 2 -9999\n1 1 1\n", 3, 3);
  const std::string out = dir_.file("c.shp");
  const GvRun run = runGv({"polygonize", in, out});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "") << "no progress without --progress when stderr is no terminal";
  EXPECT_EQ(polygonIds(out), (std::vector<long>{1, 2}));
  EXPECT_FALSE(readFile(dir_.file("c.shx")).empty());
  EXPECT_FALSE(readFile(dir_.file("c.dbf")).empty());
}

TEST_F(PolygonizeTest, ConnectionGridDecidesCornersOfOneValue) {
  const std::string in = grid("q.asc", chequer(), 2, 2);
  const std::string out = dir_.file("q.shp");
  GvRun run = runGv({"polygonize", in, out});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "gv: error 1004: Concave polygons require a valid Connection Grid\n");
  // Cell (0, 0) drains south-east into (1, 1): the 1s are one region, and the 2s one too.
  const std::string flow = grid("flow.asc", "8 7\n1 1\n", 2, 2);
  run = runGv({"polygonize", in, out, "--connection", flow, "--progress"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(polygonIds(out), (std::vector<long>{2, 1}));
  for (const char* phase : {"Polygon Creation: Expanding Grid", "Polygon Creation: Marking Borders",
                            "Polygon Creation: Creating Polygons", "Writing .shp file"})
    EXPECT_NE(run.err.find(phase), std::string::npos) << phase << " in:\n" << run.err;
  EXPECT_NE(run.err.find("0 Polygon Creation: Expanding Grid\n"), std::string::npos) << "PERCENT MESSAGE lines";
}

TEST_F(PolygonizeTest, UsageErrors) {
  const std::string in = grid("g.asc", "1 2\n", 2, 1);
  const std::vector<std::vector<std::string>> cases = {
      {"polygonize"},
      {"polygonize", in},
      {"polygonize", in, dir_.file("a.shp"), dir_.file("b.shp")},
      {"polygonize", in, dir_.file("a.shp"), "--connection"},
      {"polygonize", in, dir_.file("a.shp"), "--colour", "red"},
      {"polygonize", "", dir_.file("a.shp")},
  };
  for (const auto& args : cases) {
    const GvRun run = runGv(args);
    EXPECT_EQ(run.status, 2) << args.size() << " arguments: " << run.err;
    EXPECT_NE(run.err.find("gv: usage: gv polygonize"), std::string::npos) << run.err;
  }
}

TEST_F(PolygonizeTest, FailuresKeepTheOutput) {
  const std::string good = grid("g.asc", "1 2\n", 2, 1);
  const std::string out = dir_.file("old.shp");
  for (const char* ext : {".shp", ".shx", ".dbf"}) writeFile(dir_.file(std::string("old") + ext), std::string("old") + ext);
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"polygonize", dir_.file("missing.asc"), out}, "gv: error 12: Couldn't open file.\n"},
      {{"polygonize", grid("q.asc", chequer(), 2, 2), out},
       "gv: error 1004: Concave polygons require a valid Connection Grid\n"},
      // A no-data value of 0 or more would be taken for a class.
      {{"polygonize", dir_.file("zero.asc"), out}, "gv: error 9: Invalid Parameter Value\n"},
      {{"polygonize", good, out, "--connection", dir_.file("missing.asc")}, "gv: error 12: Couldn't open file.\n"},
      {{"polygonize", good, dir_.file("out.txt")}, "gv: error 3: Invalid File Extension\n"},
  };
  writeFile(dir_.file("zero.asc"), "ncols 2\nnrows 1\nxllcenter 0\nyllcenter 0\ncellsize 1\nnodata_value 0\n1 2\n");
  for (const Case& c : cases) {
    const GvRun run = runGv(c.args);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err, c.error);
  }
  for (const char* ext : {".shp", ".shx", ".dbf"})
    EXPECT_EQ(readFile(dir_.file(std::string("old") + ext)), std::string("old") + ext) << ext;
}

}  // namespace
}  // namespace gv::test

// gv info on shapefiles (text and JSON) and gv select: the indices in
// order, the tolerance and inclusion options, refusals.
#include "tool_fixture.h"

namespace gv::test {
namespace {

// Runs gv info and gv select on the shapefiles of the test data, and writes files of its own just
// where broken ones are needed.
class ShapefileToolTest : public ToolTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(ScopedRegistry::registerLibrary(GV_FEATURE_LIBRARY), S_OK);
    ASSERT_EQ(ScopedRegistry::registerLibrary(GV_TABLE_LIBRARY), S_OK);
  }
  static std::string data(const std::string& name) { return std::string(GV_TEST_DATA_DIR) + "/feature/" + name; }
};

TEST_F(ShapefileToolTest, InfoJsonAndText) {
  // The option follows the path here while other tests put it first, so both orders must work. The
  // whole output is compared, which fixes the order of the keys and the spacing too.
  const GvRun json = runGv({"info", data("polylinez.shp"), "--json"});
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.out,
            "{\"kind\": \"shapefile\", \"shapeType\": \"polylinez\", \"shapeTypeCode\": 13, \"numShapes\": 2, "
            "\"extents\": {\"xMin\": 0, \"yMin\": 0, \"zMin\": 0, \"mMin\": 0, \"xMax\": 25, \"yMax\": 25, "
            "\"zMax\": 25, \"mMax\": 0}, "
            "\"fields\": [{\"name\": \"polylin_ID\", \"type\": \"integer\", \"width\": 5, \"precision\": 0}]}\n");
  const GvRun text = runGv({"info", data("nc.shp")});
  EXPECT_EQ(text.status, 0) << text.err;
  // The text is compared exactly up to the extents line; from the rest just one field line is
  // checked.
  EXPECT_EQ(text.out.substr(0, text.out.find("\nextents")),
            "kind:        shapefile\nshape type:  polygon\ntype code:   5\nshapes:      100");
  EXPECT_NE(text.out.find("\n  NAME        string   width  80  precision 0\n"), std::string::npos) << text.out;
}

TEST_F(ShapefileToolTest, InfoRefusesWhatOpenRefuses) {
  const GvRun pointm = runGv({"info", data("pointm.shp")});
  EXPECT_EQ(pointm.status, 1);
  EXPECT_EQ(pointm.err, "gv: error 201: Unsupported Shapefile Type\n");
  const std::string noise = dir_.file("noise.shp");
  // 300 bytes is more than the 100-byte header of a .shp or .shx, so the content is at fault and
  // not the length. The .dbf is a real one, which leaves these two files as the only broken
  // members.
  writeFile(noise, std::string(300, 'x'));
  writeFile(dir_.file("noise.shx"), std::string(300, 'x'));
  writeFile(dir_.file("noise.dbf"), readFile(data("nc.dbf")));
  const GvRun bad = runGv({"info", noise});
  EXPECT_EQ(bad.status, 1);
  // Both the .shp and the .shx are noise, and the error must name the .shx.
  EXPECT_EQ(bad.err, "gv: error 206: Invalid .shx file\n");
}

TEST_F(ShapefileToolTest, SelectPrintsTheIndicesInOrder) {
  // The four numbers are xMin, yMin, xMax and yMax. The negative ones must be taken as
  // coordinates, not as options.
  const GvRun all = runGv({"select", data("nc.shp"), "-80", "35", "-79", "36"});
  EXPECT_EQ(all.status, 0) << all.err;
  // The counties ogrinfo -spat -80 35 -79 36 selects.
  EXPECT_EQ(all.out, "25\n26\n28\n29\n46\n47\n59\n62\n66\n69\n81\n84\n85\n88\n91\n");
  // By default a shape that meets the rectangle is enough; with --inclusion it must lie within,
  // which cuts the 15 indices to one.
  const GvRun inside = runGv({"select", data("nc.shp"), "-80", "35", "-79", "36", "--inclusion"});
  EXPECT_EQ(inside.out, "66\n");  // Moore county, the one whose envelope lies inside (OGR's MbrMin/MbrMax)
  // An empty selection is a success with no output, not an error.
  const GvRun none = runGv({"select", data("nc.shp"), "0", "0", "1", "1"});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, "");
  // A point grown by the tolerance meets the point at (5, 5).
  EXPECT_EQ(runGv({"select", data("point.shp"), "4", "4", "4", "4", "--tolerance", "2"}).out, "1\n");
  // Without the tolerance the rectangle is the single point (4, 4), which misses (5, 5), so the
  // hit above comes from the option alone.
  EXPECT_EQ(runGv({"select", data("point.shp"), "4", "4", "4", "4"}).out, "");
}

TEST_F(ShapefileToolTest, SelectUsage) {
  // One coordinate too few, one that is no number, and a negative tolerance: each is refused from
  // the arguments alone.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"select", data("nc.shp"), "1", "2", "3"},
        std::vector<std::string>{"select", data("nc.shp"), "1", "2", "3", "x"},
        std::vector<std::string>{"select", data("nc.shp"), "1", "2", "3", "4", "--tolerance", "-1"}}) {
    const GvRun run = runGv(args);
    EXPECT_EQ(run.status, 2) << run.err;
  }
  // The arguments are well formed here, so the absent file gives a numbered error and exit 1
  // instead of 2.
  const GvRun missing = runGv({"select", dir_.file("none.shp"), "0", "0", "1", "1"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "gv: error 203: Couldn't open .shp file\n");
}

}  // namespace
}  // namespace gv::test

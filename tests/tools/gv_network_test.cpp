// gv network build, check and info on a real line network: the saved
// network passes the check and ogrinfo reads its NET_ID and NET_DID.
#include <unistd.h>

#include "tool_fixture.h"

namespace gv::test {
namespace {

// One long test builds a network and passes the saved shapefile on to check, info, d8 and ogrinfo,
// so the later steps depend on the first build.
class NetworkToolTest : public ToolTest {
 protected:
  // ASSERT_EQ leaves SetUp at the first library that fails to register, and the test body is then
  // skipped.
  void SetUp() override {
    for (const char* library : {GV_FEATURE_LIBRARY, GV_TABLE_LIBRARY, GV_ANALYSIS_LIBRARY, GV_RASTER_LIBRARY})
      ASSERT_EQ(ScopedRegistry::registerLibrary(library), S_OK);
  }
  static std::string data(const std::string& name) { return std::string(GV_TEST_DATA_DIR) + "/analysis/" + name; }
};

TEST_F(NetworkToolTest, BuildCheckInfo) {
  const std::string out = dir_.file("net.shp");
  const GvRun built = runGv({"network", "build", data("eberly_net.shp"), out, "--outlet", "0", "--tolerance", "1", "--json"});
  // Fatal, since nearly everything below reads net.shp or compares with this output.
  ASSERT_EQ(built.status, 0) << built.err;
  EXPECT_EQ(built.out, "{\"size\":27,\"ambiguous\":[]}\n");
  const GvRun checked = runGv({"network", "check", out});
  EXPECT_EQ(checked.status, 0) << checked.err;
  const GvRun info = runGv({"network", "info", out, "--json"});
  EXPECT_EQ(info.status, 0) << info.err;
  // rfind with position 0 tests for a prefix; the length's digits are left open, and the headwater
  // count is checked at the end of the text.
  EXPECT_EQ(info.out.rfind("{\"size\":27,\"totalLength\":", 0), 0u) << info.out;
  EXPECT_NE(info.out.find("\"headwaters\":13}"), std::string::npos) << info.out;

  // The input itself is no network: its first field is no integer NET_ID.
  const GvRun refused = runGv({"network", "check", data("eberly_net.shp")});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err.rfind("gv: error 10", 0), 0u) << refused.err;
  // 99 is a well-formed number, so it passes the argument check and fails in the build with status
  // 1; leaving --outlet out altogether, as below, is a usage error with status 2.
  const GvRun badOutlet = runGv({"network", "build", data("eberly_net.shp"), dir_.file("x.shp"), "--outlet", "99"});
  EXPECT_EQ(badOutlet.status, 1);
  EXPECT_EQ(badOutlet.err, "gv: error 1: Index Out of Bounds\n");
  EXPECT_EQ(runGv({"network", "build", data("eberly_net.shp"), dir_.file("y.shp")}).status, 2);
  // Every rule is accepted by name; eberly_net has no equally distant parents.
  for (const char* rule : {"first", "straight", "longest"}) {
    const GvRun ruled = runGv({"network", "build", data("eberly_net.shp"), dir_.file(std::string(rule) + ".shp"),
                               "--outlet", "0", "--tolerance", "1", "--ambiguity", rule, "--json"});
    // Rules only choose between equally distant parents, so without such ties all three must give
    // the output of the first build.
    EXPECT_EQ(ruled.out, built.out) << rule << ruled.err;
  }
  // An unknown rule name is refused as usage, before any build.
  EXPECT_EQ(runGv({"network", "build", data("eberly_net.shp"), dir_.file("r.shp"), "--outlet", "0",
                   "--ambiguity", "lowest"}).status, 2);

  const std::string grid = dir_.file("d8.asc");
  const GvRun d8 = runGv({"d8", out, grid, "--cellsize", "2"});
  ASSERT_EQ(d8.status, 0) << d8.err;
  const std::string text = readFile(grid);
  EXPECT_EQ(text.rfind("NCOLS 12\nNROWS 5\n", 0), 0u) << text;
  EXPECT_NE(text.find("NODATA_VALUE -1\n"), std::string::npos) << text;
  // A cell size must be above zero; 0 is a usage error, not a failed run.
  EXPECT_EQ(runGv({"d8", out, grid, "--cellsize", "0"}).status, 2);

  // --like takes another grid's cells (here 1 unit, 25 x 12 from -1.5, 0)
  // and leaves that grid as it was.
  const std::string like = dir_.file("like.asc");
  // The cell centres run from -1.5 to -1.5 + 24 = 22.5 in x and from 0 to 11 in y. The no-data
  // value -9999 differs from the -1 expected in the result, so copying it over would be noticed.
  const std::string likeText = "NCOLS 25\nNROWS 12\nXLLCENTER -1.5\nYLLCENTER 0\nCELLSIZE 1\nNODATA_VALUE -9999\n" +
                               [] {
                                 std::string rows;
                                 for (int r = 0; r < 12; ++r) {
                                   // The space goes before each value but the first, so a row
                                   // neither starts nor ends with one.
                                   for (int c = 0; c < 25; ++c) rows += c ? " 0" : "0";
                                   rows += "\n";
                                 }
                                 return rows;
                               }();
  writeFile(like, likeText);
  const std::string liked = dir_.file("liked.asc");
  const GvRun d8like = runGv({"d8", out, liked, "--like", like});
  ASSERT_EQ(d8like.status, 0) << d8like.err;
  const std::string likedText = readFile(liked);
  EXPECT_EQ(likedText.rfind("NCOLS 25\nNROWS 12\n", 0), 0u) << likedText;
  EXPECT_NE(likedText.find("CELLSIZE 1\n"), std::string::npos) << likedText;
  EXPECT_NE(likedText.find("NODATA_VALUE -1\n"), std::string::npos) << likedText;
  // The leading space keeps the 5 in "NCOLS 25" from matching.
  EXPECT_NE(likedText.find(" 5"), std::string::npos) << likedText;  // some cell drains west
  // Has to come before the loop below, which writes other grids to the same path.
  EXPECT_EQ(readFile(like), likeText);
  // --like already sets the cell size, so giving both is a usage error; a grid that cannot be
  // opened, on the next line, is a failed run.
  EXPECT_EQ(runGv({"d8", out, liked, "--like", like, "--cellsize", "2"}).status, 2);
  EXPECT_EQ(runGv({"d8", out, dir_.file("z.asc"), "--like", dir_.file("missing.asc")}).status, 1);
  EXPECT_EQ(runGv({"d8", data("eberly_net.shp"), grid}).status, 1);
  // Cells of a micrometre burn at once (the lines are sampled only near the
  // grid); cells of 10^-300 cannot be sampled at all and fail with 9,
  // writing nothing.
  for (const auto& [cellsize, status] : {std::pair{"0.000001", 0}, std::pair{"1e-300", 1}}) {
    // Four cells around (10, 4), with only the cell size changing between the two runs.
    writeFile(like, std::string("NCOLS 2\nNROWS 2\nXLLCENTER 10\nYLLCENTER 4\nCELLSIZE ") + cellsize +
                        "\nNODATA_VALUE -9999\n0 0\n0 0\n");
    // The refused run gets a name of its own; otherwise the file left by the first run would make
    // the check for no output fail.
    const std::string tiny = dir_.file(std::string("tiny") + (status ? "-refused" : "") + ".asc");
    const GvRun burnt = runGv({"d8", out, tiny, "--like", like});
    EXPECT_EQ(burnt.status, status) << cellsize << burnt.err;
    if (status) {
      EXPECT_EQ(burnt.err, "gv: error 9: Invalid Parameter Value\n");
    }
    // The output must exist exactly when the command succeeded.
    EXPECT_EQ(::access(tiny.c_str(), F_OK) == 0, status == 0) << cellsize;
  }

  // An outside reader confirms the attributes where it is installed; elsewhere this part is passed
  // over and the test still counts.
  if (haveTool("ogrinfo")) {
    // Geometry is left out to keep the text short, and stderr is joined in so that ogrinfo's own
    // errors appear in the failure message.
    FILE* pipe = popen(("ogrinfo -ro -al -geom=NO '" + out + "' 2>&1").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string text;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
    pclose(pipe);
    // 5.0 means a width of five digits and no decimals. The last check looks at a stored value, so
    // the records are read and not just the field definitions.
    EXPECT_NE(text.find("NET_ID: Integer (5.0)"), std::string::npos) << text;
    EXPECT_NE(text.find("NET_DID: Integer (5.0)"), std::string::npos) << text;
    EXPECT_NE(text.find("NET_DID (Integer) = -1"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace gv::test

// gv rasterize end to end: cells burnt with shape numbers or one value, the
// grid's geometry from --like or from --cols/--rows/--cellsize/--xll/--yll,
// --nodata, the output format by extension, usage errors (exit 2), failures
// as "gv: error CODE: MESSAGE" (exit 1) with an existing output kept.
#include <string>
#include <utility>
#include <vector>

#include "gv/typelib/gvfeature.h"
#include "tool_fixture.h"

namespace gv::test {
namespace {

using gv::platform::Bstr;
using gv::platform::ComPtr;
using Line = std::vector<std::pair<double, double>>;

// Runs gv against one fixed pair of crossing lines, so each expected cell can be worked out by
// hand from geometry(). The two lines are shapes 0 and 1, in the order they are inserted.
class RasterizeTest : public ToolTest {
 protected:
  // The libraries are registered first because writeLines creates its shapefile, shapes and points
  // by their registered names.
  void SetUp() override {
    for (const char* library : {GV_ANALYSIS_LIBRARY, GV_FEATURE_LIBRARY, GV_TABLE_LIBRARY})
      ASSERT_EQ(ScopedRegistry::registerLibrary(library), S_OK) << library;
    // Under geometry() cell centres sit at 5, 15, 25 and so on, so both lines run through centres.
    // For y = 35, (35 - 5) / 10 = 3 rows above the bottom one, which is row 0 of 4; for x = 25,
    // (25 - 5) / 10 = 2, which is column 2.
    lines_ = writeLines("lines.shp", {// along the top row, cells (0, 0) to (4, 0)
                                      {{5, 35}, {45, 35}},
                                      // down column 2, crossing the first line
                                      {{25, 5}, {25, 35}}});
  }

  // A polyline shapefile written through the shapefile objects.
  std::string writeLines(const std::string& name, const std::vector<Line>& lines) {
    const std::string path = dir_.file(name);
    ComPtr<IgvShapefile> shapes;
    EXPECT_EQ(gv::platform::createInstance("Gvfeature.gvShapefile", shapes), S_OK);
    Bstr none(u"");
    VARIANT_BOOL ok = 0;
    shapes->CreateNew(none.get(), gvSHP_POLYLINE, &ok);
    EXPECT_EQ(ok, 1);
    for (const Line& line : lines) {
      ComPtr<IgvShape> shape;
      EXPECT_EQ(gv::platform::createInstance("Gvfeature.gvShape", shape), S_OK);
      shape->Create(gvSHP_POLYLINE, &ok);
      // The part is added while the shape has no points, so it starts at point 0 and takes in
      // every point inserted below.
      LONG part = 0;
      shape->InsertPart(0, &part, &ok);
      for (const auto& [x, y] : line) {
        ComPtr<IgvPoint> point;
        EXPECT_EQ(gv::platform::createInstance("Gvfeature.gvPoint", point), S_OK);
        point->put_X(x);
        point->put_Y(y);
        // The index is passed by address, so it is set afresh for each point and cannot carry over
        // a value from the call before.
        LONG index = 1 << 30;  // at the end
        shape->InsertPoint(point.get(), &index, &ok);
      }
      // Appending keeps the order of the vector, which fixes the shape numbers that the tests
      // expect as burnt values.
      LONG index = 1 << 30;
      shapes->EditInsertShape(shape.get(), &index, &ok);
      EXPECT_EQ(ok, 1);
    }
    Bstr name16(path);
    shapes->SaveAs(name16.get(), nullptr, &ok);
    EXPECT_EQ(ok, 1);
    return path;
  }

  // The cell lines of an ASCII grid (after the six header lines, before
  // PROJECTION), each cell followed by a blank as the writer puts it.
  static std::string cellsOf(const std::string& path) {
    const std::string text = readFile(path);
    size_t at = 0;
    // Each pass moves to the character after the next newline, so six passes leave the start of
    // the top cell row.
    for (int i = 0; i < 6 && at != std::string::npos; ++i) at = text.find('\n', at) + 1;
    // Without a PROJECTION section the substring runs to the end of the file.
    const size_t end = text.find("PROJECTION");
    return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
  }

  // Returned by value so that a test can extend or cut its own copy. The order counts: UsageErrors
  // removes --cellsize by position. The 6 by 4 cells of size 10 span 0 to 60 in x and 0 to 40 in
  // y, since (5, 5) is a cell centre.
  std::vector<std::string> geometry() const {
    return {"--cols", "6", "--rows", "4", "--cellsize", "10", "--xll", "5", "--yll", "5"};
  }
  GvRun rasterize(const std::string& out, std::vector<std::string> options) {
    std::vector<std::string> args = {"rasterize", lines_, out};
    args.insert(args.end(), options.begin(), options.end());
    return runGv(args);
  }

  std::string lines_;
};

TEST_F(RasterizeTest, ShapeNumbersOrOneValue) {
  const std::string out = dir_.file("n.asc");
  GvRun run = rasterize(out, geometry());
  ASSERT_EQ(run.status, 0) << run.err;
  // The first shape burns 0; the later shape wins where they cross.
  EXPECT_EQ(cellsOf(out),
            "0 0 1 0 0 -9999 \n-9999 -9999 1 -9999 -9999 -9999 \n-9999 -9999 1 -9999 -9999 -9999 \n"
            "-9999 -9999 1 -9999 -9999 -9999 \n");
  // Searching backwards from position 0 can match only there, so a result of 0 means that the file
  // begins with this header.
  EXPECT_EQ(readFile(out).rfind("NCOLS 6\nNROWS 4\nXLLCENTER 5\nYLLCENTER 5\nCELLSIZE 10\nNODATA_VALUE -9999\n", 0),
            0u)
      << readFile(out);

  // With --value both shapes burn 7, so the crossing no longer tells them apart, and --nodata
  // turns the cells that no line touches from -9999 into 0.
  std::vector<std::string> options = geometry();
  options.insert(options.end(), {"--value", "7", "--nodata", "0"});
  run = rasterize(out, options);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(cellsOf(out), "7 7 7 7 7 0 \n0 0 7 0 0 0 \n0 0 7 0 0 0 \n0 0 7 0 0 0 \n");
  EXPECT_NE(readFile(out).find("NODATA_VALUE 0\n"), std::string::npos);
}

TEST_F(RasterizeTest, LikeAGridAndBinaryOutput) {
  // The model's size, cells and no-data value; its own cells do not matter.
  const std::string like = dir_.file("like.asc");
  // The no-data value -1 differs from the -9999 written without --like, so finding it in the
  // output proves that it came from the model. A 1 among the output cells would mean that the
  // model's own cells had leaked through.
  writeFile(like, "ncols 6\nnrows 4\nxllcenter 5\nyllcenter 5\ncellsize 10\nnodata_value -1\n"
                  "1 1 1 1 1 1\n1 1 1 1 1 1\n1 1 1 1 1 1\n1 1 1 1 1 1\n");
  const std::string ascii = dir_.file("l.asc");
  GvRun run = rasterize(ascii, {"--like", like, "--value", "3"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(cellsOf(ascii), "3 3 3 3 3 -1 \n-1 -1 3 -1 -1 -1 \n-1 -1 3 -1 -1 -1 \n-1 -1 3 -1 -1 -1 \n");

  const std::string binary = dir_.file("l.bgd");
  run = rasterize(binary, {"--like", like, "--value", "3"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The binary grid is read back through gv info instead of as text. Minimum and maximum are both
  // 3 although most cells hold -1, so no-data cells must stay out of the statistics.
  const GvRun info = runGv({"info", "--json", binary});
  ASSERT_EQ(info.status, 0) << info.err;
  for (const char* part : {"\"dataType\": \"short\"", "\"fileType\": \"binary\"", "\"cols\": 6", "\"rows\": 4",
                           "\"nodata\": -1", "\"min\": 3", "\"max\": 3"})
    EXPECT_NE(info.out.find(part), std::string::npos) << part << " in " << info.out;
}

TEST_F(RasterizeTest, UsageErrors) {
  const std::string out = dir_.file("u.asc");
  std::vector<std::string> noCellsize = geometry();
  // Elements 4 and 5 are --cellsize and its 10, which leaves the other four options intact.
  noCellsize.erase(noCellsize.begin() + 4, noCellsize.begin() + 6);
  std::vector<std::string> both = geometry();
  both.insert(both.end(), {"--like", lines_});
  // Adds to a complete geometry, so the extra options are the only reason for gv to refuse the
  // command.
  const auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> options = geometry();
    options.insert(options.end(), extra.begin(), extra.end());
    return options;
  };
  // The empty case has neither a model nor a geometry. 40000 is above 32767, the largest value of
  // a 16-bit short cell. The added --cellsize 0 comes after a valid 10, so a refusal depends on
  // the later value being looked at.
  const std::vector<std::vector<std::string>> cases = {
      {},
      noCellsize,
      both,
      with({"--value", "40000"}),
      with({"--value", "two"}),
      with({"--nodata", "0.5"}),
      with({"--nodata"}),
      with({"--cellsize", "0"}),
      with({"--shape", "1"}),
      {"--cols", "0", "--rows", "4", "--cellsize", "10", "--xll", "5", "--yll", "5"},
      {"--cols", "6", "--rows", "4", "--cellsize", "ten", "--xll", "5", "--yll", "5"},
  };
  for (const auto& options : cases) {
    const GvRun run = rasterize(out, options);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find("gv: usage: gv rasterize"), std::string::npos) << run.err;
  }
  // Here the output path itself is missing.
  EXPECT_EQ(runGv({"rasterize", lines_}).status, 2);
}

TEST_F(RasterizeTest, FailuresKeepTheOutput) {
  const std::string out = dir_.file("old.asc");
  writeFile(out, "old grid");
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  std::vector<std::string> missingShapes = {"rasterize", dir_.file("missing.shp"), out};
  std::vector<std::string> missingLike = {"rasterize", lines_, out, "--like", dir_.file("missing.asc")};
  std::vector<std::string> text = {"rasterize", lines_, dir_.file("o.txt")};
  // The geometry goes in through pointers before the vectors are copied into cases. missingLike is
  // left out because --like together with a geometry is a usage error, which would exit 2 before
  // the failure under test.
  for (auto* args : {&missingShapes, &text}) {
    const std::vector<std::string> g = geometry();
    args->insert(args->end(), g.begin(), g.end());
  }
  // The first two cases name the existing file as output, so they are the ones that could damage
  // it. The third needs a path of its own because its extension is the fault.
  const std::vector<Case> cases = {
      {missingShapes, "gv: error 12: Couldn't open file.\n"},
      {missingLike, "gv: error 12: Couldn't open file.\n"},
      {text, "gv: error 13: Unsupported file extension\n"},
  };
  for (const Case& c : cases) {
    const GvRun run = runGv(c.args);
    EXPECT_EQ(run.status, 1) << run.err;
    // Compared whole, so a second message or a usage text on standard error would fail the test
    // too.
    EXPECT_EQ(run.err, c.error);
  }
  EXPECT_EQ(readFile(out), "old grid");
}

}  // namespace
}  // namespace gv::test

// gv render end to end: options, refusals, and what it writes, checked by
// reading the image back (GDAL where it is installed: size, pixels, and the
// grid's georeference through the world file).
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "tool_fixture.h"

namespace gv::test {
namespace {

// Renders small grids whose pixels and georeference can be worked out by hand, and compares whole
// image files where just a change, or the lack of one, matters.
class RenderTest : public ToolTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(ScopedRegistry::registerLibrary(GV_PICTURE_LIBRARY), S_OK);
    ASSERT_EQ(ScopedRegistry::registerLibrary(GV_ANALYSIS_LIBRARY), S_OK);
  }
  // A 4 x 3 grid rising to the east, no-data in one corner.
  std::string writeSlope() {
    const std::string path = dir_.file("slope.asc");
    // The lower-left centre is (1000, 2000), so the top row's centre lies at y = 2000 + (3 - 1) *
    // 10 = 2020. The no-data cell is row 0, column 3.
    writeFile(path,
              "ncols 4\nnrows 3\nxllcenter 1000\nyllcenter 2000\ncellsize 10\nnodata_value -1\n"
              "10 20 30 -1\n10 20 30 40\n10 20 30 40\n");
    return path;
  }
  static std::string bytes(const std::string& path) { return readFile(path); }
};

TEST_F(RenderTest, WritesABitmapAndItsWorldFile) {
  const std::string dem = writeSlope();
  const std::string out = dir_.file("slope.bmp");
  const GvRun run = runGv({"render", dem, out});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string bmp = bytes(out);
  // A bitmap has a 14-byte file header and a 40-byte information header, so shorter output could
  // not be indexed below.
  ASSERT_GE(bmp.size(), 54u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  // The bit count is stored low byte first at offset 28, so this one byte is enough for 24.
  EXPECT_EQ(bmp[28], 24) << "24 bits per pixel";
  const std::string world = bytes(dir_.file("slope.bpw"));
  // dX, 0, 0, -dY, x of the top-left centre, y of the top-left centre.
  EXPECT_EQ(world.rfind("10.00000000000000\n0.00000000000000\n0.00000000000000\n-10.00000000000000\n"
                        "1000.00000000000000\n2020.00000000000000\n",
                        0),
            0u)
      << world;

  // The world file is named by the first and last letter of the image's extension plus w, so .bmp
  // gives .bpw above and .ppm would give .ppw.
  const GvRun plain = runGv({"render", dem, dir_.file("plain.ppm"), "--no-world-file"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(bytes(dir_.file("plain.ppm")).substr(0, 2), "P6");
  EXPECT_EQ(bytes(dir_.file("plain.ppw")), "");
}

TEST_F(RenderTest, OptionsChangeThePicture) {
  const std::string dem = writeSlope();
  // Each call overwrites the same o.ppm and returns its bytes, so results can be compared
  // directly. It uses EXPECT because a fatal assertion cannot return from a function that yields a
  // value.
  auto render = [&](std::vector<std::string> options) {
    std::vector<std::string> args = {"render", dem, dir_.file("o.ppm"), "--no-world-file"};
    args.insert(args.end(), options.begin(), options.end());
    const GvRun run = runGv(args);
    EXPECT_EQ(run.status, 0) << run.err;
    return bytes(dir_.file("o.ppm"));
  };
  const std::string base = render({});
  // A preset may be given by number or by name, with or without the gv prefix and in either case,
  // and the value may follow an equals sign. Each spelling must give the same bytes as no option.
  EXPECT_EQ(render({"--preset", "1"}), base) << "summer mountains is the default";
  EXPECT_EQ(render({"--preset", "gvSummerMountains"}), base);
  EXPECT_EQ(render({"--preset=SUMMERMOUNTAINS"}), base);
  EXPECT_NE(render({"--preset", "deadsea"}), base);
  EXPECT_NE(render({"--coloring", "gradient"}), base);
  EXPECT_NE(render({"--azimuth", "270"}), base);
  EXPECT_NE(render({"--ambient", "0.2", "--light", "1"}), base);
  // Only one angle given: the other is the scheme's (azimuth 90, elevation 45).
  EXPECT_EQ(render({"--azimuth", "90"}), render({"--elevation", "45"}));
  // Fractions of a degree are dropped, not rounded: 90.7 must render as 90, where rounding would
  // give 91.
  EXPECT_EQ(render({"--azimuth", "90.7", "--elevation", "45.2"}), render({"--azimuth", "90", "--elevation", "45"}));

  // No-data cell (top right): the colour given, as red, green, blue.
  const std::string red = render({"--nodata-color", "#FF0000", "--coloring", "random"});
  // The 4 x 3 pixels end the file, top row first, red, green, blue.
  ASSERT_GE(red.size(), 36u);
  // 4 * 3 pixels of 3 bytes make 36, and the pixel at a row and column starts at (row * 4 +
  // column) * 3. Row 0, column 3 is therefore offset 9, and row 2, column 3 is offset 33.
  const std::string pixels = red.substr(red.size() - 36);
  // The length is given because the literal contains zero bytes, at which a plain conversion would
  // stop.
  EXPECT_EQ(pixels.substr(9, 3), std::string("\xFF\x00\x00", 3));
  // random: every other cell takes its break's low colour (10, 100, 10 or 153, 125, 25).
  EXPECT_EQ(pixels.substr(0, 3), std::string("\x0A\x64\x0A", 3));
  EXPECT_EQ(pixels.substr(33, 3), std::string("\x99\x7D\x19", 3));
}

TEST_F(RenderTest, RefusesBadArgumentsAndReportsFailures) {
  const std::string dem = writeSlope();
  // Each command has one fault that shows in the arguments alone, such as an unknown name, a
  // missing value or text where a number belongs.
  const std::vector<std::vector<std::string>> usages = {
      {"render", dem},
      {"render", dem, "", "--no-world-file"},
      {"render", dem, dir_.file("x.bmp"), "--preset", "9"},
      {"render", dem, dir_.file("x.bmp"), "--preset", "winter"},
      {"render", dem, dir_.file("x.bmp"), "--coloring", "plaid"},
      {"render", dem, dir_.file("x.bmp"), "--model", "cubic"},
      {"render", dem, dir_.file("x.bmp"), "--azimuth", "east"},
      {"render", dem, dir_.file("x.bmp"), "--nodata-color", "12345"},
      {"render", dem, dir_.file("x.bmp"), "--elevation"},
      {"render", dem, dir_.file("x.bmp"), "--shiny"},
  };
  for (const auto& args : usages) {
    const GvRun run = runGv(args);
    EXPECT_EQ(run.status, 2) << args.back() << ": " << run.err;
  }
  struct Failure {
    std::vector<std::string> args;
    std::string error;
  };
  // These arguments parse, so the refusal comes as a numbered error with exit 1, not as usage. An
  // elevation of 200 is a valid number but lies above 180.
  const std::vector<Failure> failures = {
      {{"render", dem, dir_.file("x.bmp"), "--elevation", "200"}, "gv: error 1001: Value was out of range (0 to 180)"},
      {{"render", dem, dir_.file("x.bmp"), "--azimuth", "-400"}, "gv: error 1002: Value was out of range (-360 to 360)"},
      {{"render", dem, dir_.file("x.bmp"), "--ambient", "1.5"}, "gv: error 17: Value was out of range (0 to 1)"},
      {{"render", dir_.file("missing.asc"), dir_.file("x.bmp")}, "gv: error 12: Couldn't open file."},
      {{"render", dem, dir_.file("x.tif")}, "gv: error 13: Unsupported file extension"},
  };
  for (const Failure& f : failures) {
    const GvRun run = runGv(f.args);
    EXPECT_EQ(run.status, 1) << f.error;
    EXPECT_NE(run.err.find(f.error), std::string::npos) << run.err;
  }
  // Nearly all the commands above name x.bmp, so one check covers them together: none may leave an
  // image behind.
  EXPECT_FALSE(std::filesystem::exists(dir_.file("x.bmp")));
}

TEST_F(RenderTest, GdalReadsTheImageWithTheGridsGeoreference) {
  // The skip returns from the test at once, so nothing below runs without gdalinfo.
  if (!haveTool("gdalinfo")) GTEST_SKIP() << "GDAL's tools are not installed";
  const std::string dem = std::string(GV_TEST_DATA_DIR) + "/raster/terra_elev.asc";
  const std::string out = dir_.file("terra.bmp");
  const GvRun run = runGv({"render", dem, out, "--progress"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("GridToImage"), std::string::npos) << "progress lines";
  std::string info;
  ASSERT_EQ(runCommand("gdalinfo '" + out + "' 2>/dev/null", &info), 0);
  EXPECT_NE(info.find("Size is 95, 90"), std::string::npos) << info;
  EXPECT_NE(info.find("Band 3"), std::string::npos) << info;

  // The grid's lower-left centre and cell size, from its header.
  const std::string header = readFile(dem).substr(0, 400);
  // A keyword absent from the header gives NaN, which the lines below use as a marker. strtod
  // skips the blanks between keyword and number.
  auto keyword = [&](const char* key) {
    const auto at = header.find(key);
    return at == std::string::npos ? std::nan("") : std::strtod(header.c_str() + at + std::strlen(key), nullptr);
  };
  const double cell = keyword("cellsize");
  // A header gives either corners or centres. Half a cell turns a corner into a centre, and NaN
  // survives the addition, so a missing xllcorner still shows in the next test.
  double xll = keyword("xllcorner") + cell / 2, yll = keyword("yllcorner") + cell / 2;
  if (std::isnan(xll)) xll = keyword("xllcenter"), yll = keyword("yllcenter");
  ASSERT_FALSE(std::isnan(cell) || std::isnan(xll)) << header;
  // GDAL gives the outer corner of the top-left pixel.
  const auto origin = info.find("Origin = (");
  ASSERT_NE(origin, std::string::npos) << info;
  char* end = nullptr;
  // 10 is the length of the text searched for, so parsing starts at the first digit or sign. end
  // then points at the comma, which the second call steps over.
  const double ox = std::strtod(info.c_str() + origin + 10, &end);
  const double oy = std::strtod(end + 1, nullptr);
  EXPECT_NEAR(ox, xll - cell / 2, 1e-9);
  // The grid has 90 rows, so the top row's centre is 89 cells above the bottom one's, and the
  // outer edge is half a cell further up.
  EXPECT_NEAR(oy, yll + (90 - 1) * cell + cell / 2, 1e-9);
  const auto size = info.find("Pixel Size = (");
  ASSERT_NE(size, std::string::npos);
  // 14 is again the length of the text searched for.
  EXPECT_NEAR(std::strtod(info.c_str() + size + 14, nullptr), cell, 1e-12);
}

}  // namespace
}  // namespace gv::test

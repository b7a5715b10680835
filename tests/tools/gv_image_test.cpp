// gv info and gv convert for images: the description in text and JSON, the
// georeference carried through BMP, GIF and PPM. Killed conversions are
// tested by the crash harness (tests/crash).
#include <gtest/gtest.h>

#include "codecs/codecs.h"
#include "gv_runner.h"
#include "test_support.h"

namespace gv::test {
namespace {

// Fixture whose tests write a small BMP, put a world file beside it where one is needed, run gv on
// the paths and compare exit status, output and the files left behind.
class ImageToolTest : public ::testing::Test {
 protected:
  // A width x height BMP of a few colours, written by the library's codec.
  std::string writeBmp(const std::string& name, int32_t width = 5, int32_t height = 4) {
    gv::picture::Pixels p;
    gv::picture::makePixels(p, width, height, 0);
    // Rows lie bottom up without padding, so the top-left pixel of a 5 x 4 image starts at byte 3
    // * 5 * 3 = 45: 45 * 7 % 251 = 64, then 71 and 78, read with blue in the high byte. As 251 is
    // prime, the 60 bytes all differ and a misplaced pixel shows.
    for (std::size_t i = 0; i < p.bgr.size(); ++i) p.bgr[i] = static_cast<uint8_t>(i * 7 % 251);  // top-left: 0x40474E
    const std::string path = dir_.file(name);
    // ASSERT_EQ would need a function returning void; here a failed write is reported and the path
    // is still returned.
    EXPECT_EQ(gv::picture::writeBmp(path, p), 0);
    return path;
  }

  // Declared before dir_, so it is built first and destroyed last.
  ScopedRegistry registry_{{GV_RASTER_LIBRARY, GV_PICTURE_LIBRARY}};
  TempDir dir_;
};

TEST_F(ImageToolTest, InfoDescribesAnImageAndItsWorldFile) {
  const std::string bmp = writeBmp("a.bmp");
  // The last two lines are the centre of the top-left pixel, while yllCenter is that of the bottom
  // row, three steps down: 201 - 3 * 0.25 = 200.25. The negative row step comes out as a positive
  // dY.
  writeFile(dir_.file("a.bpw"), "0.5\n0\n0\n-0.25\n100\n201\n");
  const GvRun json = runGv({"info", bmp, "--json"});
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.out,
            "{\"kind\": \"image\", \"width\": 5, \"height\": 4, \"imageType\": \"bmp\", \"dX\": 0.5, \"dY\": 0.25, "
            "\"xllCenter\": 100, \"yllCenter\": 200.25, \"transparencyColor\": 4212558, "
            "\"useTransparencyColor\": false}\n");
  const GvRun text = runGv({"info", bmp});
  EXPECT_EQ(text.status, 0);
  EXPECT_NE(text.out.find("kind:        image\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("image type:  bmp\n"), std::string::npos) << text.out;

  // A GIF signature with nothing after it: the name and first bytes fit, yet opening must fail.
  writeFile(dir_.file("bad.gif"), "GIF89a");
  const GvRun bad = runGv({"info", dir_.file("bad.gif")});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, "gv: error 12: Couldn't open file.\n");
}

TEST_F(ImageToolTest, ConvertCarriesTheGeoreferenceThroughEveryFormat) {
  const std::string bmp = writeBmp("geo.bmp");
  // Four rows of 3 from a top centre of 2009 give yllCenter 2009 - 3 * 3 = 2000, the value looked
  // for after each conversion.
  writeFile(dir_.file("geo.bpw"), "2\n0\n0\n-3\n1000\n2009\n");
  // Each step reads the file the step before wrote, so a failure ends the test here.
  ASSERT_EQ(runGv({"convert", bmp, dir_.file("geo.gif")}).status, 0);
  ASSERT_EQ(runGv({"convert", dir_.file("geo.gif"), dir_.file("geo.ppm")}).status, 0);
  ASSERT_EQ(runGv({"convert", dir_.file("geo.ppm"), dir_.file("back.bmp")}).status, 0);
  for (const char* name : {"geo.gif", "geo.ppm", "back.bmp"}) {
    const GvRun info = runGv({"info", dir_.file(name), "--json"});
    EXPECT_NE(info.out.find("\"dX\": 2, \"dY\": 3, \"xllCenter\": 1000, \"yllCenter\": 2000"), std::string::npos)
        << name << ": " << info.out;
  }
  // BMP and PPM keep the pixels exactly.
  gv::picture::Pixels a, b;
  ASSERT_EQ(gv::picture::readBmp(bmp, a), 0);
  ASSERT_EQ(gv::picture::readPpm(dir_.file("geo.ppm"), b), 0);
  EXPECT_EQ(b.width, 5);
  // geo.ppm came by way of the GIF, so the exact comparison takes a PPM made straight from the
  // BMP.
  ASSERT_EQ(runGv({"convert", bmp, dir_.file("exact.ppm")}).status, 0);
  ASSERT_EQ(gv::picture::readPpm(dir_.file("exact.ppm"), b), 0);
  EXPECT_TRUE(a.bgr == b.bgr);

  // No world file in, none out, unless asked for.
  const std::string plain = writeBmp("plain.bmp");
  ASSERT_EQ(runGv({"convert", plain, dir_.file("plain.ppm")}).status, 0);
  EXPECT_EQ(readFile(dir_.file("plain.ppw")), "");
  ASSERT_EQ(runGv({"convert", plain, dir_.file("plain.gif"), "--world-file"}).status, 0);
  // The first line is the pixel width, 1 when the input has no georeference; "1.", 14 zeros and
  // the newline make 17 characters.
  EXPECT_EQ(readFile(dir_.file("plain.gpw")).substr(0, 17), "1.00000000000000\n");
}

TEST_F(ImageToolTest, ConvertArgumentsAndFailures) {
  const std::string bmp = writeBmp("in.bmp");
  // Status 2 stands for wrong arguments, 1 for a conversion that failed. err is only the start of
  // the expected message, as some messages go on with a path.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"convert", bmp, dir_.file("out.asc")}, 2, "gv: an image converts to a .bmp, .gif or .ppm file, not '"},
      {{"convert", bmp}, 2, "gv: expected IN and OUT"},
      {{"convert", bmp, dir_.file("o.gif"), "--disk"}, 2, "gv: unknown option for images --disk"},
      {{"convert", dir_.file("none.bmp"), dir_.file("o.gif")}, 1, "gv: error 12: Couldn't open file.\n"},
      {{"convert", bmp, dir_.file("no/such/dir/o.gif")}, 1, "gv: error 14: Couldn't create file\n"},
  };
  for (const Case& c : cases) {
    const GvRun run = runGv(c.args);
    EXPECT_EQ(run.status, c.status) << c.args.back();
    EXPECT_EQ(run.err.substr(0, c.err.size()), c.err) << run.err;
  }
}

}  // namespace
}  // namespace gv::test

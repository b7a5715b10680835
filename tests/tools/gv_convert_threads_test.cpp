// gv convert and gv info on one thread and on several, on a real DEM: the
// same bytes out and the same description. The DEM is laid out 2 x 2 so it
// is large enough for the threaded readers (a quarter of a million cells of
// ASCII, four megabytes of binary cells).
#include <cstdlib>
#include <sstream>

#include "tool_fixture.h"

namespace gv::test {
namespace {

class ConvertThreadsTest : public ToolTest {
 protected:
  // The fixture DEM with each row written twice and the rows written twice
  // over: 806 x 688 cells of real terrain.
  std::string writeTiledDem() {
    std::istringstream in(readFile(GV_TEST_DATA_DIR "/raster/jacksboro_dem.asc"));
    std::string header, line;
    std::vector<std::string> rows;
    for (int i = 0; std::getline(in, line); ++i) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (i < 6) {
        std::istringstream words(line);
        std::string key, value;
        words >> key >> value;
        if (key == "ncols" || key == "nrows") value = std::to_string(std::stol(value) * 2);
        header += key + " " + value + "\n";
      } else if (!line.empty()) {
        rows.push_back(line + " " + line + "\n");
      }
    }
    std::string text = header;
    for (int round = 0; round < 2; ++round)
      for (const std::string& row : rows) text += row;
    const std::string path = dir_.file("tiled.asc");
    writeFile(path, text);
    return path;
  }
};

TEST_F(ConvertThreadsTest, OneThreadAndSeveralWriteTheSameBytes) {
  const std::string dem = writeTiledDem();
  struct Outputs {
    std::string binary, doubles, ascii, fromDoubles, info, infoDoubles;
  } out[2];
  const char* threads[2] = {"1", "5"};
  for (int i = 0; i < 2; ++i) {
    ::setenv("GV_THREADS", threads[i], 1);
    const std::string t = threads[i];
    ASSERT_EQ(runGv({"convert", dem, dir_.file("b" + t + ".bgd")}).status, 0) << t;
    ASSERT_EQ(runGv({"convert", "--type", "double", dem, dir_.file("d" + t + ".bgd")}).status, 0) << t;
    ASSERT_EQ(runGv({"convert", dem, dir_.file("a" + t + ".asc")}).status, 0) << t;
    ASSERT_EQ(runGv({"convert", dir_.file("d" + t + ".bgd"), dir_.file("f" + t + ".asc")}).status, 0) << t;
    const GvRun info = runGv({"info", "--json", dem});
    const GvRun infoDoubles = runGv({"info", "--json", dir_.file("d" + t + ".bgd")});
    ::unsetenv("GV_THREADS");
    ASSERT_EQ(info.status, 0) << t;
    ASSERT_EQ(infoDoubles.status, 0) << t;
    out[i] = {readFile(dir_.file("b" + t + ".bgd")), readFile(dir_.file("d" + t + ".bgd")),
              readFile(dir_.file("a" + t + ".asc")), readFile(dir_.file("f" + t + ".asc")), info.out,
              infoDoubles.out};
  }
  EXPECT_GT(out[0].doubles.size(), std::size_t{4} << 20);  // large enough for the threaded binary read
  EXPECT_TRUE(out[0].binary == out[1].binary);
  EXPECT_TRUE(out[0].doubles == out[1].doubles);
  EXPECT_TRUE(out[0].ascii == out[1].ascii);
  EXPECT_TRUE(out[0].fromDoubles == out[1].fromDoubles);
  EXPECT_TRUE(out[0].ascii == out[0].fromDoubles);  // whole numbers read back the same through doubles
  EXPECT_EQ(out[0].info, out[1].info);
  EXPECT_EQ(out[0].infoDoubles, out[1].infoDoubles);
  EXPECT_NE(out[0].info.find("\"cols\": 806"), std::string::npos) << out[0].info;
}

}  // namespace
}  // namespace gv::test

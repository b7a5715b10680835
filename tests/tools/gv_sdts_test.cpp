// gv info and gv convert on SDTS DEM transfers: the cell module names the
// transfer, the ASCII grid written holds the decoded cells.
#include <sstream>

#include "../raster/sdts_test_transfer.h"
#include "tool_fixture.h"

namespace gv::test {
namespace {

class SdtsToolTest : public ToolTest {};

TEST_F(SdtsToolTest, ConvertAndInfoOfATransfer) {
  DemTransfer t;
  t.lowerCaseNames = true;  // as USGS writes them
  t.columns = 3;
  t.rows = 2;
  t.cells = {{101, 32767, -32766}, {1000, 103, 104}};
  writeTransfer(dir_.path(), t);
  const std::string cells = dir_.file("1234cel0.ddf");

  const GvRun info = runGv({"info", "--json", cells});
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("\"fileType\": \"sdts\""), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("\"cols\": 3, \"rows\": 2"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("\"xllCenter\": 660000, \"yllCenter\": 5000010"), std::string::npos) << info.out;

  const std::string asc = dir_.file("dem.asc");
  const GvRun convert = runGv({"convert", cells, asc});
  ASSERT_EQ(convert.status, 0) << convert.err;
  std::istringstream in(readFile(asc));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(lines[0], "NCOLS 3");
  EXPECT_EQ(lines[1], "NROWS 2");
  EXPECT_EQ(lines[4], "CELLSIZE 30");
  EXPECT_EQ(lines[5], "NODATA_VALUE -32767");
  // The void is the mean of 101, 1000, 103 and 104 (the fill value is
  // no-data).
  EXPECT_EQ(lines[6], "101 327 -32767 ");
  EXPECT_EQ(lines[7], "1000 103 104 ");
}

TEST_F(SdtsToolTest, AnIncompleteTransferFailsWith413) {
  DemTransfer t;
  t.cells = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  t.omit = {"LDEF"};
  writeTransfer(dir_.path(), t);
  const std::string out = dir_.file("out.asc");
  const GvRun run = runGv({"convert", t.cellModule(dir_.path()), out});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("error 413: SDTS bad file header"), std::string::npos) << run.err;
  EXPECT_NE(::access(out.c_str(), F_OK), 0);
}

}  // namespace
}  // namespace gv::test

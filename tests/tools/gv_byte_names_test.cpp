// File names are bytes on Linux: names that are not UTF-8 reach the grid
// objects through BSTRs and come back unchanged.
#include <algorithm>
#include <filesystem>

#include "tool_fixture.h"

namespace gv::test {
namespace {

class ByteNamesTest : public ToolTest {};

TEST_F(ByteNamesTest, GridsWhoseNamesAreNotUtf8AreReadAndWritten) {
  // 0xFF never occurs in UTF-8; "caf\xE9" is Latin-1; "\xE2\x82" a truncated sequence.
  const std::string input = writeSmallAscii("dem\xFF.asc");
  const std::string binary = dir_.file("caf\xE9.bgd");
  const std::string ascii = dir_.file("back\xE2\x82.asc");
  const GvRun toBinary = runGv({"convert", input, binary});
  EXPECT_EQ(toBinary.status, 0) << toBinary.err;
  const GvRun toAscii = runGv({"convert", binary, ascii});
  EXPECT_EQ(toAscii.status, 0) << toAscii.err;
  // Written under exactly those names, and nothing else beside them.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"back\xE2\x82.asc", "caf\xE9.bgd", "dem\xFF.asc"}));
  const GvRun info = runGv({"info", ascii});
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_EQ(readFile(ascii).substr(0, 8), readFile(input).substr(0, 8));
}

}  // namespace
}  // namespace gv::test

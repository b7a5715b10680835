// gv info on dBase tables: fields and rows in text and JSON, and refusals.
#include "tool_fixture.h"

namespace gv::test {
namespace {

// Runs gv info on dBase files from the test data. The tables are only read; dir_ serves for the
// one file a test makes up itself.
class InfoTableTest : public ToolTest {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so a library that does not register
  // shows up once, here.
  void SetUp() override { ASSERT_EQ(ScopedRegistry::registerLibrary(GV_TABLE_LIBRARY), S_OK); }
  static std::string data(const std::string& name) { return std::string(GV_TEST_DATA_DIR) + "/table/" + name; }
};

TEST_F(InfoTableTest, JsonListsTheFieldsAndRows) {
  const GvRun run = runGv({"info", data("mixed-properties.dbf"), "--json"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out,
            "{\"kind\": \"table\", \"rows\": 3, \"fields\": ["
            "{\"name\": \"foo\", \"type\": \"integer\", \"width\": 10, \"precision\": 0}, "
            "{\"name\": \"bar\", \"type\": \"string\", \"width\": 80, \"precision\": 0}]}\n");
  const GvRun utf8 = runGv({"info", data("utf8-property.dbf"), "--json"});
  EXPECT_NE(utf8.out.find("{\"name\": \"\xe2\x98\x83\", \"type\": \"string\""), std::string::npos) << utf8.out;
}

TEST_F(InfoTableTest, TextShowsOneLinePerField) {
  const GvRun run = runGv({"info", data("nc.dbf")});
  EXPECT_EQ(run.status, 0) << run.err;
  // Compares everything before the second field: the counts and the first field's line with its
  // column padding. If PERIMETER were missing, find would give npos and the whole output would be
  // compared, which fails.
  EXPECT_EQ(run.out.substr(0, run.out.find("\n  PERIMETER")),
            "kind:        table\n"
            "rows:        100\n"
            "fields:      14\n"
            "  AREA        double   width  24  precision 15");
  EXPECT_NE(run.out.find("\n  NAME        string   width  80  precision 0\n"), std::string::npos) << run.out;
}

TEST_F(InfoTableTest, AFileThatIsNoTableFailsWithItsCode) {
  const std::string path = dir_.file("noise.dbf");
  // In a dBase header bytes 8 and 9 give the header's length; here they read 0x7f7f = 32639, far
  // beyond the 300 bytes of the file.
  writeFile(path, std::string(300, '\x7f'));
  const GvRun run = runGv({"info", path});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("gv: error 801: Couldn't open .dbf file"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace gv::test

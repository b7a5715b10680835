// gv info: the description of a grid in text and JSON, and its errors.
#include "tool_fixture.h"

namespace gv::test {
namespace {

// Adds nothing to ToolTest; it gives these tests their own suite name. They run gv info on the
// fixture's small ASCII grid or on files written for one case, and compare status, stdout and
// stderr.
class InfoTest : public ToolTest {};

TEST_F(InfoTest, JsonDescribesAnAsciiGrid) {
  const GvRun run = runGv({"info", writeSmallAscii(), "--json"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The projection and notes hold quotes, a backslash and a tab, so the exact comparison also
  // covers JSON escaping.
  EXPECT_EQ(run.out,
            "{\"kind\": \"grid\", \"dataType\": \"double\", \"fileType\": \"ascii\", \"cols\": 3, \"rows\": 2, "
            "\"dX\": 0.1, \"dY\": 0.1, \"xllCenter\": 100.5, \"yllCenter\": 200.25, \"nodata\": -9999, "
            "\"min\": 0.1, \"max\": 6.75, \"projection\": \"UTM \\\"zone\\\" 17\\\\N\", \"notes\": \"tab\\there\"}\n");
}

TEST_F(InfoTest, TextNamesEveryItem) {
  const GvRun run = runGv({"info", writeSmallAscii()});
  EXPECT_EQ(run.status, 0) << run.err;
  // The same strings as in the JSON test, but printed raw: quotes, backslash and tab stand
  // unescaped.
  EXPECT_EQ(run.out,
            "kind:        grid\n"
            "data type:   double\n"
            "file type:   ascii\n"
            "columns:     3\n"
            "rows:        2\n"
            "dX:          0.1\n"
            "dY:          0.1\n"
            "xllCenter:   100.5\n"
            "yllCenter:   200.25\n"
            "no-data:     -9999\n"
            "minimum:     0.1\n"
            "maximum:     6.75\n"
            "projection:  UTM \"zone\" 17\\N\n"
            "notes:       tab\there\n");
}

TEST_F(InfoTest, FloatGridNumbersAreShortestInTheirOwnType) {
  const std::string small = writeSmallAscii();
  // The conversion has to succeed first, as the info below reads its output.
  ASSERT_EQ(runGv({"convert", small, dir_.file("f.bgd"), "--type", "float"}).status, 0);
  const GvRun run = runGv({"info", "--json", dir_.file("f.bgd")});
  EXPECT_EQ(run.status, 0) << run.err;
  // 0.1 as a float is 0.100000001490116...; its shortest float text is 0.1.
  EXPECT_NE(run.out.find("\"dataType\": \"float\", \"fileType\": \"binary\""), std::string::npos) << run.out;
  // Printed with the digits of a double, the minimum would be 0.10000000149011612; -9999 and 6.75
  // are exact in a float and would not reveal the difference.
  EXPECT_NE(run.out.find("\"nodata\": -9999, \"min\": 0.1, \"max\": 6.75"), std::string::npos) << run.out;
}

TEST_F(InfoTest, FailuresPrintTheCodeAndTheTableText) {
  writeFile(dir_.file("notes.txt"), "not a grid");
  // A file without an extension gives error 13, whereas the path "missing", also without one,
  // gives 12 because nothing is there.
  writeFile(dir_.file("dem"), "a file, so no ESRI grid directory");
  std::string badType(600, '\0');
  // Byte 40 is the only one that is not zero, so the other header numbers are zero too; the
  // expected error shows that the type code is what gets reported.
  badType[40] = 9;
  writeFile(dir_.file("bad.bgd"), badType);
  // One column and one row are valid counts, so only the cell size of 0 can cause the refusal.
  writeFile(dir_.file("flat.asc"), "NCOLS 1\nNROWS 1\nCELLSIZE 0\n5\n");
  // The header promises 3 * 2 = 6 values and only two follow.
  writeFile(dir_.file("cut.asc"), "NCOLS 3\nNROWS 2\nXLLCENTER 0\nYLLCENTER 0\nCELLSIZE 1\nNODATA_VALUE -1\n1 2\n");
  struct Case {
    std::string file;
    std::string err;
  };
  const Case cases[] = {
      {dir_.file("missing.asc"), "gv: error 12: Couldn't open file.\n"},
      {dir_.file("missing"), "gv: error 12: Couldn't open file.\n"},
      {dir_.file("notes.txt"), "gv: error 13: Unsupported file extension\n"},
      {dir_.file("dem"), "gv: error 13: Unsupported file extension\n"},
      {dir_.file("bad.bgd"),
       "gv: error 402: Invalid Data Type\n"
       "gv: the file's cell type cannot be read: a binary grid's type code (byte 40) must be 0 to 3\n"},
      {dir_.file("cut.asc"), "gv: error 15: Invalid File\n"},
      // "Rows or Columns is zero" alone would mislead for a zero cell size.
      {dir_.file("flat.asc"),
       "gv: error 404: Rows or Columns is zero\ngv: a grid needs columns and rows above zero and a positive cell size\n"},
      // A directory is taken for an ESRI grid; this one is none.
      {dir_.path(), "gv: error 12: Couldn't open file.: " + dir_.path() + ": is a directory\n"},
  };
  for (const Case& c : cases) {
    const GvRun run = runGv({"info", c.file});
    EXPECT_EQ(run.status, 1) << c.file;
    // Compared whole, not by its start, so an extra or missing explanation line fails as well.
    EXPECT_EQ(run.err, c.err) << c.file;
    EXPECT_EQ(run.out, "") << c.file;
  }
}

TEST_F(InfoTest, ProgressLinesOnRequest) {
  const GvRun quiet = runGv({"info", writeSmallAscii()});
  // Without the option stderr stays empty, so the line found below comes from --progress alone.
  EXPECT_EQ(quiet.err, "");
  const GvRun run = runGv({"info", writeSmallAscii(), "--progress"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("100 Reading Ascii Grid\n"), std::string::npos) << run.err;
}

TEST_F(InfoTest, BadUsageExitsWith2) {
  // No path, two paths and a misspelt option. The named files do not exist, so status 2 instead of
  // 1 shows that the arguments are judged before a file is opened.
  const std::vector<std::vector<std::string>> cases = {
      {"info"}, {"info", "a.asc", "b.asc"}, {"info", "--jsn", "a.asc"}};
  for (const auto& args : cases) {
    const GvRun run = runGv(args);
    EXPECT_EQ(run.status, 2) << args.size();
    EXPECT_NE(run.err.find("gv: usage: gv info PATH [--json]"), std::string::npos) << run.err;
  }
  // Help that was asked for is a success, unlike the same usage text after an error.
  EXPECT_EQ(runGv({"info", "--help"}).status, 0);
}

}  // namespace
}  // namespace gv::test

// gv convert: formats by extension, cell types, progress lines, errors, and
// a disk-based conversion of a grid far larger than the memory it may use.
#include <sys/stat.h>

#include <cctype>
#include <map>
#include <sstream>

#include "tool_fixture.h"

namespace gv::test {
namespace {

class ConvertTest : public ToolTest {
 protected:
  static long fileSize(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1;
  }
  // The cell lines of an ASCII grid written by the toolkit (between the six
  // header lines and the footer).
  static std::vector<std::string> cellLines(const std::string& path) {
    std::istringstream in(readFile(path));
    std::vector<std::string> lines;
    std::string line;
    for (int i = 0; std::getline(in, line); ++i)
      if (i >= 6 && line.rfind("PROJECTION", 0) != 0 && line.rfind("NOTES", 0) != 0) lines.push_back(line);
    return lines;
  }
};

TEST_F(ConvertTest, AsciiToBinaryAndBackKeepsEverything) {
  const std::string small = writeSmallAscii();
  ASSERT_EQ(runGv({"convert", small, dir_.file("b.bgd")}).status, 0);
  ASSERT_EQ(runGv({"convert", dir_.file("b.bgd"), dir_.file("c.asc")}).status, 0);
  ASSERT_EQ(runGv({"convert", small, dir_.file("d.asc")}).status, 0);
  EXPECT_EQ(readFile(dir_.file("c.asc")), readFile(dir_.file("d.asc")));
  EXPECT_EQ(cellLines(dir_.file("c.asc")), (std::vector<std::string>{"0.1 2.5 -9999 ", "4 5 6.75 "}));
  const GvRun viaBinary = runGv({"info", "--json", dir_.file("c.asc")});
  const GvRun direct = runGv({"info", "--json", small});
  EXPECT_EQ(viaBinary.out, direct.out);
  // Every value (0.1, 2.5, -9999, 4, 5, 6.75) reads back the same from a
  // float: a float grid, half the bytes of doubles.
  EXPECT_EQ(fileSize(dir_.file("b.bgd")), 558 + 6 * 4);
}

TEST_F(ConvertTest, TypeChangesTheCellsAsTheObjectsConvertThem) {
  const std::string small = writeSmallAscii();
  struct Case {
    const char* type;
    long size;
    std::vector<std::string> cells;
  };
  const Case cases[] = {
      {"short", 556 + 6 * 2, {"0 2 -9999 ", "4 5 6 "}},
      {"long", 558 + 6 * 4, {"0 2 -9999 ", "4 5 6 "}},
      {"float", 558 + 6 * 4, {"0.1 2.5 -9999 ", "4 5 6.75 "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const std::string bgd = dir_.file(std::string(c.type) + ".bgd");
    const GvRun run = runGv({"convert", small, bgd, "--type", c.type});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(fileSize(bgd), c.size);
    const GvRun info = runGv({"info", "--json", bgd});
    EXPECT_NE(info.out.find(std::string("\"dataType\": \"") + c.type + "\""), std::string::npos) << info.out;
    // Back to ASCII in the new type: the header and footer come along.
    const std::string asc = dir_.file(std::string(c.type) + ".asc");
    ASSERT_EQ(runGv({"convert", bgd, asc}).status, 0);
    EXPECT_EQ(cellLines(asc), c.cells);
    EXPECT_NE(readFile(asc).find("PROJECTION UTM \"zone\" 17\\N\nNOTES tab\there\n"), std::string::npos);
  }
}

// The cell type scan runs on threads over blocks of rows: one cell that
// needs a wider type decides, wherever it lies.
// Without --type a grid in memory opens in the smallest type at once (an
// ASCII grid read straight into floats, read again as doubles at the first
// value no float holds); --disk opens it in its own type and checks its
// rows. Both must choose the same type and write the same bytes, on the
// one-thread reader (180,000 cells) and on the threads (300,000).
TEST_F(ConvertTest, OneCellAnywhereWidensTheChosenType) {
  struct Case {
    const char* what;
    const char* fill;
    const char* odd;
    double where;  // of the cells
    const char* type;
    const char* nodata = "-9999";
    const char* footer = "";
  } cases[] = {
      {"whole numbers", "7", "7", 0, "short"},
      {"a decimal in the last cell", "7", "0.5", 1, "float"},
      {"a long value in the middle", "-3", "40000", 0.5, "long"},
      {"a long value no float holds", "-3", "16777217", 0.7, "long"},
      {"a double-only decimal late", "0.25", "0.123456789012345", 0.8, "double"},
      {"a double-only decimal first", "0.25", "1e300", 0, "double"},
      {"-0 among whole numbers", "3", "-0", 0.4, "float"},
      {"a float's every digit", "549.8102", "549.810180664062500", 0.9, "double"},
      {"a no-data value no float holds", "1.5", "2.5", 0.3, "double", "0.1234567891"},
      {"a no-data value in the footer", "1.5", "2.5", 0.3, "double", "-9999", "NODATA_VALUE 1e300\n"},
      {"no-data cells only", "-9999", "-9999", 0, "short"},
  };
  for (const long rows : {300L, 500L}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(rows) + " rows");
      const std::size_t cells = 600 * static_cast<std::size_t>(rows);
      const std::size_t where = std::min(cells - 1, static_cast<std::size_t>(c.where * static_cast<double>(cells)));
      std::string text = "NCOLS 600\nNROWS " + std::to_string(rows) + "\nNODATA_VALUE " + c.nodata + "\n";
      for (std::size_t i = 0; i < cells; ++i) {
        text += i == where ? c.odd : c.fill;
        text += i % 600 == 599 ? "\n" : " ";
      }
      text += c.footer;
      const std::string in = dir_.file("wide.asc");
      writeFile(in, text);
      const std::string out = dir_.file("wide.bgd");
      const GvRun run = runGv({"convert", in, out});
      ASSERT_EQ(run.status, 0) << run.err;
      const GvRun info = runGv({"info", "--json", out});
      EXPECT_NE(info.out.find(std::string("\"dataType\": \"") + c.type + "\""), std::string::npos) << info.out;
      const std::string scanned = dir_.file("scanned.bgd");
      ASSERT_EQ(runGv({"convert", "--disk", in, scanned}).status, 0);
      EXPECT_TRUE(readFile(out) == readFile(scanned));
    }
  }
}

// A binary grid in memory opens in its own type and its cells then go to
// the smallest type on the threads: the same bytes as the scan of --disk.
TEST_F(ConvertTest, BinaryGridsNarrowToTheSmallestType) {
  std::string text = "NCOLS 700\nNROWS 400\nNODATA_VALUE -9999\n";
  for (std::size_t i = 0; i < 700 * 400; ++i) text += std::to_string(static_cast<int>(i % 1000) - 500) + (i % 700 == 699 ? "\n" : " ");
  const std::string in = dir_.file("whole.asc");
  writeFile(in, text);
  for (const char* type : {"double", "float", "long"}) {
    SCOPED_TRACE(type);
    const std::string wide = dir_.file(std::string("whole-") + type + ".bgd");
    ASSERT_EQ(runGv({"convert", in, wide, "--type", type}).status, 0);
    const std::string out = dir_.file("narrow.bgd"), scanned = dir_.file("scanned.bgd");
    ASSERT_EQ(runGv({"convert", wide, out}).status, 0);
    ASSERT_EQ(runGv({"convert", "--disk", wide, scanned}).status, 0);
    EXPECT_EQ(fileSize(out), 556 + 700 * 400 * 2);
    EXPECT_TRUE(readFile(out) == readFile(scanned));
  }
}

// A bad token after a value no float holds (the read starts over in
// doubles) fails as Open fails, the output kept; the progress of a read
// that started over still only rises.
TEST_F(ConvertTest, AReadStartedOverFailsAndReportsAsOne) {
  for (const long rows : {300L, 500L}) {
    SCOPED_TRACE(rows);
    std::string text = "NCOLS 600\nNROWS " + std::to_string(rows) + "\n";
    std::string bad = text;
    for (long i = 0; i < 600 * rows; ++i) {
      const std::string cell = i == 600 * rows / 2 ? "0.123456789012345" : "1.5";
      text += cell + " ";
      bad += (i == 600 * rows * 3 / 4 ? std::string("x") : cell) + " ";
    }
    const std::string good = dir_.file("good.asc"), broken = dir_.file("bad.asc"), out = dir_.file("o.bgd");
    writeFile(good, text);
    writeFile(broken, bad);
    writeFile(out, "old");
    const GvRun failed = runGv({"convert", broken, out});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, runGv({"info", broken}).err);
    EXPECT_EQ(readFile(out), "old");
    const GvRun run = runGv({"convert", good, out, "--progress"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream lines(run.err);
    std::string line;
    std::map<std::string, int> last;
    int hundreds = 0;
    while (std::getline(lines, line)) {
      const std::size_t space = line.find(' ');
      ASSERT_NE(space, std::string::npos) << line;
      const int percent = std::stoi(line.substr(0, space));
      const std::string message = line.substr(space + 1);
      if (last.count(message)) {
        EXPECT_GT(percent, last[message]) << line;
      }
      last[message] = percent;
      if (percent == 100 && message == "Reading Ascii Grid") ++hundreds;
    }
    EXPECT_EQ(hundreds, 1);
  }
}

TEST_F(ConvertTest, ProgressLinesArePercentAndMessage) {
  const std::string big = writeFloatBinary("p.bgd", 200, 150);
  const GvRun run = runGv({"convert", big, dir_.file("p.asc"), "--type", "double", "--progress"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::istringstream lines(run.err);
  std::string line;
  std::map<std::string, std::vector<int>> byMessage;
  while (std::getline(lines, line)) {
    // PERCENT, one space, MESSAGE
    const size_t space = line.find(' ');
    ASSERT_TRUE(space != std::string::npos && space > 0 && space + 1 < line.size()) << line;
    for (size_t i = 0; i < space; ++i) ASSERT_TRUE(std::isdigit(static_cast<unsigned char>(line[i]))) << line;
    byMessage[line.substr(space + 1)].push_back(std::stoi(line.substr(0, space)));
  }
  for (const char* message : {"Reading Binary Grid", "Copying cells", "Writing Ascii Grid"}) {
    SCOPED_TRACE(message);
    const std::vector<int>& percents = byMessage[message];
    ASSERT_FALSE(percents.empty());
    for (size_t i = 1; i < percents.size(); ++i) EXPECT_GT(percents[i], percents[i - 1]);
    EXPECT_EQ(percents.back(), 100);
  }
  // Without --progress and without a terminal nothing is shown.
  EXPECT_EQ(runGv({"convert", big, dir_.file("q.asc")}).err, "");
}

TEST_F(ConvertTest, FailuresAndUsage) {
  const std::string small = writeSmallAscii();
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {{"convert", dir_.file("missing.asc"), dir_.file("o.bgd")}, 1, "gv: error 12: Couldn't open file.\n"},
      {{"convert", small, dir_.file("no-dir/o.bgd")}, 1, "gv: error 14: Couldn't create file\n"},
      {{"convert", small, dir_.file("no-dir/o.bgd"), "--type", "short"}, 1, "gv: error 14: Couldn't create file\n"},
      {{"convert", small, dir_.file("o.txt")}, 1, "gv: error 403: Invalid GridFile Type\n"},
      {{"convert", small}, 2, ""},
      {{"convert", small, dir_.file("o.bgd"), dir_.file("p.bgd")}, 2, ""},
      {{"convert", small, dir_.file("o.bgd"), "--type", "int"}, 2, ""},
      {{"convert", small, dir_.file("o.bgd"), "--type"}, 2, ""},
      {{"convert", small, dir_.file("o.bgd"), "--fast"}, 2, ""},
      // An empty OUT once meant "save over the input".
      {{"convert", small, ""}, 2, ""},
      {{"convert", "", dir_.file("o.bgd")}, 2, ""},
  };
  const std::string before = readFile(small);
  for (const Case& c : cases) {
    const GvRun run = runGv(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.status == 1) {
      EXPECT_EQ(run.err, c.err);
    } else {
      EXPECT_NE(run.err.find("gv: usage: gv convert IN OUT"), std::string::npos) << run.err;
    }
  }
  EXPECT_EQ(fileSize(dir_.file("o.bgd")), -1);
  EXPECT_EQ(readFile(small), before);
}

TEST_F(ConvertTest, DiskBasedConversionStaysInBoundedMemory) {
  // 4000 x 4000 float cells: 64 MB, which --disk must never hold.
  constexpr int32_t kSide = 4000;
  constexpr long kGridKilobytes = 4L * kSide * kSide / 1024;
  const std::string big = writeFloatBinary("big.bgd", kSide, kSide);
  const GvRun baseline = runGv({"info", writeSmallAscii()});
  ASSERT_EQ(baseline.status, 0);

  // The same cell type (a copy of the file), and the smallest type that
  // holds every cell (c - r: whole numbers in the short range), which reads
  // the grid once to choose and once to copy.
  for (const char* type : {"float", ""}) {
    const std::string out = dir_.file(std::string("copy-") + type + ".bgd");
    const GvRun run = *type ? runGv({"convert", "--disk", big, out, "--type", type}) : runGv({"convert", "--disk", big, out});
    ASSERT_EQ(run.status, 0) << run.err;
    // A quarter of the grid leaves room for buffers (and for a sanitizer's
    // red zones) and is still far below holding the grid.
    const long grown = run.peakKilobytes - baseline.peakKilobytes;
    EXPECT_LT(grown, kGridKilobytes / 4) << type << ": peak " << run.peakKilobytes << " kB, baseline "
                                         << baseline.peakKilobytes << " kB";
  }
  EXPECT_TRUE(readFile(dir_.file("copy-float.bgd")) == readFile(big));
  EXPECT_EQ(fileSize(dir_.file("copy-.bgd")), 556 + 2L * kSide * kSide);
  const GvRun info = runGv({"info", "--json", dir_.file("copy-.bgd")});
  EXPECT_NE(info.out.find("\"dataType\": \"short\""), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("\"min\": -3999, \"max\": 3999"), std::string::npos) << info.out;

  // Without --disk the same conversion holds the grid (and its short copy):
  // the bound above is one the in-memory path does not meet.
  const GvRun inMemory = runGv({"convert", big, dir_.file("copy2.bgd")});
  ASSERT_EQ(inMemory.status, 0) << inMemory.err;
  EXPECT_GT(inMemory.peakKilobytes - baseline.peakKilobytes, kGridKilobytes / 4);
  EXPECT_TRUE(readFile(dir_.file("copy2.bgd")) == readFile(dir_.file("copy-.bgd")));
}

TEST_F(ConvertTest, DiskBasedTypeChangeCopiesEveryCell) {
  const std::string grid = writeFloatBinary("g.bgd", 300, 200);
  const GvRun run = runGv({"convert", "--disk", grid, dir_.file("g-long.bgd"), "--type", "long"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(fileSize(dir_.file("g-long.bgd")), 558 + 300L * 200 * 4);
  const GvRun info = runGv({"info", "--json", dir_.file("g-long.bgd")});
  EXPECT_NE(info.out.find("\"dataType\": \"long\""), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("\"nodata\": -9999, \"min\": -199, \"max\": 299, \"projection\": \"UTM 14N\""),
            std::string::npos)
      << info.out;
  ASSERT_EQ(runGv({"convert", dir_.file("g-long.bgd"), dir_.file("g-long.asc")}).status, 0);
  const std::vector<std::string> cells = cellLines(dir_.file("g-long.asc"));
  ASSERT_EQ(cells.size(), 200u);
  EXPECT_EQ(cells[199].substr(0, 14), "-199 -198 -197");
}

}  // namespace
}  // namespace gv::test

namespace gv::test {
namespace {

// Garbage never converts: each file fails with a code of the table, and a
// good output of the same name stays as it was.
TEST_F(ConvertTest, GarbageIsRefusedAndTheOutputKept) {
  const std::string good = dir_.file("good.bgd");
  ASSERT_EQ(runGv({"convert", writeSmallAscii(), good}).status, 0);
  const std::string before = readFile(good);
  std::string random(4096, '\0');
  unsigned state = 12345;
  for (char& c : random) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 16);
  struct Case {
    const char* name;
    std::string text;
    const char* code;
  } cases[] = {
      {"empty.asc", "", "404"},
      {"random.asc", random, "404"},
      {"bom.asc", "\xEF\xBB\xBF", "404"},
      {"no-nrows.asc", "ncols 3\n1 2 3\n", "404"},
      {"junk.asc", "ncols 3 junk\n", "404"},
      {"zero.asc", "ncols 0\nnrows 4\n", "404"},
      {"nan.asc", "ncols 1\nnrows 1\nxllcorner nan\n5\n", "15"},
      {"inf.asc", "ncols 1\nnrows 1\nyllcorner inf\n5\n", "15"},
      {"random.bgd", random, "40"},  // 402 or 405: a type code from noise
  };
  for (const Case& c : cases) {
    writeFile(dir_.file(c.name), c.text);
    const GvRun run = runGv({"convert", dir_.file(c.name), good});
    EXPECT_EQ(run.status, 1) << c.name << ": " << run.err;
    EXPECT_EQ(run.err.rfind(std::string("gv: error ") + c.code, 0), 0u) << c.name << ": " << run.err;
  }
  const GvRun device = runGv({"convert", "/dev/zero", good});
  EXPECT_EQ(device.err, "gv: error 12: Couldn't open file.: /dev/zero: is not a regular file\n");
  EXPECT_TRUE(readFile(good) == before);
}

}  // namespace
}  // namespace gv::test

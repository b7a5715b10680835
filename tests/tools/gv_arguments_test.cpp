// What every subcommand does with a wrong call: numbers read by one rule,
// the same words for the same fault followed by the subcommand's usage
// line (exit 2), and a class that cannot be created naming the libraries to
// register (exit 1).
#include <unistd.h>

#include <cctype>

#include "tool_fixture.h"

namespace gv::test {
namespace {

class ArgumentsTest : public ToolTest {
 protected:
  static std::string data(const std::string& name) { return std::string(GV_TEST_DATA_DIR) + "/analysis/" + name; }

  // err is the one line "gv: error: cannot create PROGID (0xXXXXXXXX);
  // register ...LIBRARY... with `gv register`" for a ProgID starting with
  // progIdStart.
  static bool cannotCreateLine(const std::string& err, const std::string& progIdStart, const std::string& library) {
    const std::string start = "gv: error: cannot create " + progIdStart, end = " with `gv register`\n";
    if (err.rfind(start, 0) != 0 || err.size() < end.size() || err.compare(err.size() - end.size(), end.size(), end) != 0)
      return false;
    if (err.find('\n') != err.size() - 1) return false;
    const std::size_t code = err.find(" (0x");
    if (code == std::string::npos || err.compare(code + 12, 12, "); register ") != 0) return false;
    for (std::size_t i = code + 4; i < code + 12; ++i)
      if (!std::isxdigit(static_cast<unsigned char>(err[i]))) return false;
    return err.find(library, code) != std::string::npos;
  }
};

// Each text is tried where every subcommand reads a number; the inputs do
// not exist, so a number that is taken gets as far as opening them (exit 1).
TEST_F(ArgumentsTest, NumbersFollowOneRuleInEverySubcommand) {
  const struct {
    const char* text;
    bool taken;
  } texts[] = {
      {"2", true},           {"+2", true},       {"1e3", true},        {".5", true},   {"5.", true},
      {"0", true},           {"4.9e-324", true}, {"1e-400", true},     {"1.7976931348623157e308", true},
      {"", false},           {"3x", false},      {" 3", false},        {"3 ", false},  {"0x10", false},
      {"nan", false},        {"inf", false},     {"-inf", false},      {"1e400", false}, {"-1e400", false},
      {"1e", false},         {"e5", false},      {".", false},         {"+", false},
  };
  const std::string missingGrid = dir_.file("missing.asc"), missingShapes = dir_.file("missing.shp");
  const std::vector<std::vector<std::string>> slots = {
      {"render", missingGrid, dir_.file("o.bmp"), "--azimuth", "@"},
      {"rasterize", missingShapes, dir_.file("o.asc"), "--cols", "2", "--rows", "2", "--cellsize", "1", "--xll", "@",
       "--yll", "0"},
      {"select", missingShapes, "@", "0", "1", "1"},
      {"select", missingShapes, "0", "0", "1", "1", "--tolerance=@"},
      {"replace", missingGrid, "@", "0"},
      {"network", "build", missingShapes, dir_.file("o.shp"), "--outlet", "0", "--tolerance", "@"},
  };
  for (const auto& text : texts) {
    for (std::vector<std::string> args : slots) {
      for (std::string& arg : args)
        if (const auto at = arg.find('@'); at != std::string::npos) arg.replace(at, 1, text.text);
      const GvRun run = runGv(args);
      const std::string what = args[0] + " '" + text.text + "': " + run.err;
      if (text.taken) {
        EXPECT_EQ(run.status, 1) << what;
        EXPECT_EQ(run.err.find("gv: usage:"), std::string::npos) << what;
      } else {
        EXPECT_EQ(run.status, 2) << what;
        EXPECT_NE(run.err.find("needs a number, not '" + std::string(text.text) + "'\ngv: usage: gv " + args[0]),
                  std::string::npos)
            << what;
      }
    }
  }
}

TEST_F(ArgumentsTest, UsageErrorsSayTheFaultThenTheUsageLine) {
  const std::string grid = writeSmallAscii(), shapes = data("eberly_net.shp"), out = dir_.file("o.shp");
  const struct {
    std::vector<std::string> args;
    std::string problem;
  } cases[] = {
      // An option no subcommand knows, wherever it stands.
      {{"select", shapes, "0", "0", "1", "1", "--inclusive"}, "unknown option --inclusive"},
      {{"info", grid, "--jsn"}, "unknown option --jsn"},
      {{"d8", shapes, dir_.file("o.asc"), "--cell", "3"}, "unknown option --cell"},
      {{"network", "build", shapes, out, "--outlet", "0", "--tol", "1"}, "unknown option --tol"},
      {{"network", "check", shapes, "--json"}, "unknown option --json"},
      {{"network", "info", "--verbose", shapes}, "unknown option --verbose"},
      {{"classes", "--all"}, "unknown option --all"},
      {{"register", "--force", GV_RASTER_LIBRARY}, "unknown option --force"},
      // An option without its value, or given twice.
      {{"polygonize", grid, out, "--connection"}, "--connection needs a value"},
      {{"rasterize", shapes, dir_.file("o.asc"), "--like"}, "--like needs a value"},
      {{"d8", shapes, dir_.file("o.asc"), "--cellsize"}, "--cellsize needs a value"},
      {{"render", grid, dir_.file("o.bmp"), "--preset"}, "--preset needs a value"},
      {{"clip", "union", shapes, shapes, out, "--index-a"}, "--index-a needs a value"},
      {{"replace", grid, "1", "2", "-o"}, "-o needs a value"},
      {{"select", shapes, "0", "0", "1", "1", "--tolerance", "1", "--tolerance=2"}, "--tolerance is given twice"},
      // A flag said twice is that flag.
      {{"clip", "union", shapes, shapes, out, "--progress", "--progress", "--index-a"}, "--index-a needs a value"},
      {{"d8", shapes, dir_.file("o.asc"), "--like", grid, "--like", grid}, "--like is given twice"},
      // A text that names none of the choices.
      {{"render", grid, dir_.file("o.bmp"), "--model", "cubic"}, "--model is linear, log or exponential, not 'cubic'"},
      {{"network", "build", shapes, out, "--outlet", "0", "--final-point", "middle"},
       "--final-point is first or last, not 'middle'"},
      {{"clip", "join", shapes, shapes, out}, "OPERATION is union, intersection, difference or xor, not 'join'"},
      {{"network", "grow"}, "the network command is build, check or info, not 'grow'"},
      {{"convert", grid, dir_.file("o.bgd"), "--type", "int"}, "--type is short, long, float or double, not 'int'"},
      {{"convert", grid, dir_.file("o.bgd"), "--type"}, "--type needs a value"},
      {{"convert", grid, dir_.file("o.bgd"), "--type", "short", "--type=long"}, "--type is given twice"},
      // The arguments are checked before the input is looked at.
      {{"convert", dir_.file("missing.asc"), dir_.file("o.bgd"), "--fast"}, "unknown option --fast"},
      {{"convert", dir_.file("missing.bmp"), dir_.file("o.gif"), "--disk"},
       "unknown option for images --disk (--world-file, --progress)"},
      // Counts and empty names.
      {{"select", shapes, "0", "0", "1"}, "expected FILE.shp and XMIN YMIN XMAX YMAX"},
      {{"info"}, "expected PATH"},
      {{"info", grid, grid}, "too many arguments"},
      {{"classes", "extra"}, "too many arguments"},
      {{"d8", shapes}, "expected NET.shp and OUT_GRID"},
      {{"info", ""}, "PATH must not be empty"},
      {{"convert", "", dir_.file("o.bgd")}, "IN and OUT must not be empty"},
      {{"d8", shapes, ""}, "NET.shp and OUT_GRID must not be empty"},
      {{"network", "build", "", out, "--outlet", "0"}, "IN.shp and OUT.shp must not be empty"},
      // Whole numbers: in range, and never cut to another.
      {{"network", "build", shapes, out, "--outlet", "4294967296"}, "--outlet needs a shape index, not '4294967296'"},
      {{"network", "build", shapes, out, "--outlet", "1.0"}, "--outlet needs a shape index, not '1.0'"},
      {{"clip", "union", shapes, shapes, out, "--index-b", "-1"}, "--index-b needs a shape index, not '-1'"},
      {{"rasterize", shapes, dir_.file("o.asc"), "--like", grid, "--value", "32768"},
       "--value needs a whole number from -32768 to 32767, not '32768'"},
      {{"d8", shapes, dir_.file("o.asc"), "--cellsize", "0"}, "--cellsize needs a number greater than 0"},
      {{"rasterize", shapes, dir_.file("o.asc"), "--like", grid, "--nodata", "0.5"},
       "--nodata needs a whole number from -32768 to 32767, not '0.5'"},
      {{"rasterize", shapes, dir_.file("o.asc"), "--like", dir_.file("missing.asc"), "--nodata", "40000"},
       "--nodata needs a whole number from -32768 to 32767, not '40000'"},
  };
  for (const auto& c : cases) {
    const GvRun run = runGv(c.args);
    EXPECT_EQ(run.status, 2) << c.problem << ": " << run.err;
    const std::string expected = "gv: " + c.problem + "\ngv: usage: gv " + c.args[0];
    EXPECT_EQ(run.err.rfind(expected, 0), 0u) << "expected " << expected << "\ngot " << run.err;
    EXPECT_EQ(run.out, "") << c.problem;
  }
}

// Every option a synopsis shows is one its subcommand takes: never "unknown
// option" (given alone it may lack its value or its arguments).
TEST_F(ArgumentsTest, SynopsesShowOnlyOptionsTheSubcommandsTake) {
  const GvRun help = runGv({"help"});
  ASSERT_EQ(help.status, 0);
  std::size_t checked = 0;
  for (const char* name : {"register", "unregister", "classes", "info", "convert", "render", "select", "rasterize",
                           "merge", "replace", "fill", "clip", "measure", "polygonize", "network", "d8"}) {
    const GvRun usage = runGv({"help", name});
    ASSERT_EQ(usage.status, 0) << name;
    const std::string synopsis = usage.out.substr(0, usage.out.find('\n'));
    ASSERT_EQ(synopsis.rfind(std::string("usage: gv ") + name, 0), 0u) << synopsis;
    for (std::size_t at = synopsis.find("--"); at != std::string::npos; at = synopsis.find("--", at + 2)) {
      std::size_t end = at + 2;
      while (end < synopsis.size() && (std::islower(static_cast<unsigned char>(synopsis[end])) || synopsis[end] == '-'))
        ++end;
      const std::string option = synopsis.substr(at, end - at);
      std::vector<std::string> args = {name};
      if (std::string(name) == "network") args.push_back("build");
      args.push_back(option);
      const GvRun run = runGv(args);
      EXPECT_EQ(run.err.find("unknown option"), std::string::npos) << name << " " << option << ": " << run.err;
      ++checked;
    }
  }
  EXPECT_GE(checked, 30u) << "the options of the synopses were found";
  const GvRun unknown = runGv({"help", "frobnicate"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.err, "gv: unknown subcommand 'frobnicate' (see `gv help`)\n");
}

// Output lost to a full disk is a failure, whatever printed it.
TEST_F(ArgumentsTest, OutputThatCannotBeWrittenFails) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  for (const char* library : {GV_FEATURE_LIBRARY, GV_TABLE_LIBRARY, GV_ANALYSIS_LIBRARY})
    ASSERT_EQ(ScopedRegistry::registerLibrary(library), S_OK);
  const std::string gv = "'" GV_BIN_DIR "/gv' ";
  const std::string grid = writeSmallAscii();
  for (const std::string& args : {std::string("help"), std::string("info --help"), "info --json '" + grid + "'",
                                  "measure '" + data("eberly_net.shp") + "'"}) {
    std::string err;
    EXPECT_EQ(runCommand(gv + args + " 2>&1 >/dev/full", &err), 1) << args;
    EXPECT_EQ(err, "gv: error: cannot write the output: No space left on device\n") << args;
  }
}

// With the analysis library not registered, each subcommand that needs it
// fails once it gets to creating its object, and names the library.
TEST_F(ArgumentsTest, ClassesThatCannotBeCreatedNameTheLibraries) {
  for (const char* library : {GV_FEATURE_LIBRARY, GV_TABLE_LIBRARY})
    ASSERT_EQ(ScopedRegistry::registerLibrary(library), S_OK);
  const std::string grid = writeSmallAscii(), shapes = data("eberly_net.shp");
  const std::vector<std::vector<std::string>> calls = {
      {"render", grid, dir_.file("o.bmp")},
      {"rasterize", shapes, dir_.file("o.asc"), "--like", grid},
      {"merge", dir_.file("o.asc"), grid},
      {"replace", grid, "1", "2", "-o", dir_.file("o.asc")},
      {"fill", grid, dir_.file("o.asc")},
      {"clip", "union", shapes, shapes, dir_.file("o.shp")},
      {"measure", shapes},
      {"polygonize", grid, dir_.file("o.shp")},
      {"network", "check", shapes},
      {"network", "build", shapes, dir_.file("o.shp"), "--outlet", "0"},
      {"d8", shapes, dir_.file("o.asc")},
  };
  for (const auto& args : calls) {
    const GvRun run = runGv(args);
    EXPECT_EQ(run.status, 1) << args[0] << ": " << run.err;
    EXPECT_TRUE(cannotCreateLine(run.err, "Gvanalysis.gv", "libgvanalysis.so")) << args[0] << ": " << run.err;
  }
  // A class of another library names that one.
  const std::string image = dir_.file("a.bmp");
  writeFile(image, "BM");
  const GvRun info = runGv({"info", image});
  EXPECT_EQ(info.status, 1);
  EXPECT_TRUE(cannotCreateLine(info.err, "Gvpicture.gvImage (", "libgvpicture.so")) << info.err;
}

}  // namespace
}  // namespace gv::test

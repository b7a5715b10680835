/*
 * Builds the list of saves and the input files they read. The helpers take or return a SaveKind by
 * value, so a kind is put together by nesting calls. makeInputs has to run before the kinds,
 * because their arguments name files it makes; a kind that needs a new input therefore needs a
 * change in both functions.
 */
#include "save_kinds.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "test_support.h"

namespace gv::crash {
namespace {

using gv::test::readFile;
using gv::test::writeFile;

// The path is relative, so a command that uses it must run from a directory beside inputs.
const std::string in = "../inputs/";

// An ASCII grid of cols x rows whose value at (r, c) is value(r, c).
template <class F>
void writeAsciiGrid(const std::string& path, int cols, int rows, F value) {
  // The stream is flushed and closed when the function returns, so a gv command started afterwards
  // reads the whole grid.
  std::ofstream out(path);
  out << "ncols " << cols << "\nnrows " << rows << "\nxllcorner 500000\nyllcorner 4000000\ncellsize 30\n"
      << "NODATA_value -9999\n";
  std::string line;
  for (int r = 0; r < rows; ++r) {
    line.clear();
    for (int c = 0; c < cols; ++c) {
      line += std::to_string(value(r, c));
      // The last value of a row is followed by a newline instead of a space: the first row of
      // big.asc starts "0 3 6 " and its final value ends the line.
      line.push_back(c + 1 < cols ? ' ' : '\n');
    }
    out << line;
  }
}

bool gv(const std::string& gvPath, const std::string& dir, const std::string& args) {
  // The shell changes to dir first, so args can name files there without a path, and gvPath has to
  // be absolute or valid from dir. Both are quoted because they may hold spaces, but neither may
  // hold a single quote. args is left unquoted so that the shell splits it into words. Only
  // standard output is dropped; gv's error messages still appear.
  const std::string command = "cd '" + dir + "' && '" + gvPath + "' " + args + " >/dev/null";
  if (std::system(command.c_str()) == 0) return true;
  std::fprintf(stderr, "making the inputs failed: gv %s\n", args.c_str());
  return false;
}

// copies, inputs and ownRegistry keep their defaults and objectSave stays null, which marks the
// kind as a gv command; the wrappers below change what differs.
SaveKind command(std::string name, std::vector<std::string> targets, std::vector<std::string> args,
                 std::vector<std::string> oldArgs) {
  SaveKind k;
  k.name = std::move(name);
  k.targets = std::move(targets);
  k.args = std::move(args);
  k.oldArgs = std::move(oldArgs);
  return k;
}

// The target is the input itself, which starts as a copy of the shared one.
SaveKind inPlace(SaveKind k) {
  // For replace-in-place both lists become {"big.bgd"}. Its oldArgs is empty, so the copy is the
  // old content of the target.
  k.copies = k.targets;
  return k;
}

// The register kind lists reg.reg as its target, the same file the flag makes gv use as its
// registry, so the registry itself is what the save replaces.
SaveKind ownRegistry(SaveKind k) {
  k.ownRegistry = true;
  return k;
}

// A save by the objects over a copy of the blocks shapefile.
SaveKind objectSave(std::string name, std::vector<std::string> targets, ObjectSave save,
                    std::vector<std::string> inputs) {
  // args and oldArgs stay empty. A target that is also among the copies, such as blocks.shp,
  // starts with the copied content, while one that is not, such as copy.shp, starts absent.
  SaveKind k;
  k.name = std::move(name);
  k.targets = std::move(targets);
  k.objectSave = save;
  k.copies = {"blocks.shp", "blocks.shx", "blocks.dbf"};
  k.inputs = std::move(inputs);
  return k;
}

}  // namespace

// The ASCII grids and the eberly_net files come first because the gv commands at the end read
// them.
bool makeInputs(const std::string& dir, const std::string& gvPath) {
  // The replace kinds look for the value 5, so it has to occur here: row 0, column 35 gives 105 %
  // 100 = 5.
  writeAsciiGrid(dir + "/big.asc", 1000, 1000, [](int r, int c) { return (r * 7 + c * 3) % 100; });
  writeAsciiGrid(dir + "/small.asc", 20, 20, [](int r, int c) { return r + c; });
  // -9999 is the NODATA_value in the header, so one cell in nine is empty: columns 0, 9 and 18 of
  // row 0, column 4 of row 1. The other values lie between -499 and 499 and cannot collide with
  // it.
  writeAsciiGrid(dir + "/holes.asc", 500, 500, [](int r, int c) { return (r * 5 + c) % 9 == 0 ? -9999 : r - c; });
  // Class regions of 4 x 4 cells, each its own value: 10000 polygons.
  writeAsciiGrid(dir + "/classes.asc", 400, 400, [](int r, int c) { return (r / 4) * 100 + c / 4; });
  // The factor is the number of regions across, here 2, which keeps the values distinct: row 5,
  // column 6 gives 1 * 2 + 1 = 3, the last of four regions.
  writeAsciiGrid(dir + "/classes_small.asc", 8, 8, [](int r, int c) { return (r / 4) * 2 + c / 4; });
  const std::string network = std::string(GV_TEST_DATA_DIR) + "/analysis/eberly_net";
  for (const char* ext : {".shp", ".shx", ".dbf"})
    writeFile(dir + "/eberly_net" + ext, readFile(network + ext));
  // The order matters, as later commands read what earlier ones made: big.bgd becomes img.bmp and
  // then img.ppm, and net.shp becomes netgrid.asc. The chain stops at the first failure. plain.ppm
  // is an image without a world file, so its plain.ppw is removed; remove must return 0, which
  // also proves that the conversion wrote one.
  return gv(gvPath, dir, "convert big.asc big.bgd --type float") && gv(gvPath, dir, "convert small.asc small.bgd") &&
         gv(gvPath, dir, "convert holes.asc holes.bgd --type float") &&
         gv(gvPath, dir, "polygonize classes.asc blocks.shp") && gv(gvPath, dir, "render big.bgd img.bmp") &&
         gv(gvPath, dir, "render small.bgd small.bmp") && gv(gvPath, dir, "convert img.bmp img.ppm") &&
         gv(gvPath, dir, "convert small.bmp small.ppm") && gv(gvPath, dir, "convert img.bmp plain.ppm") &&
         std::remove((dir + "/plain.ppw").c_str()) == 0 &&
         gv(gvPath, dir, "network build eberly_net.shp net.shp --outlet 0 --tolerance 1") &&
         gv(gvPath, dir, "d8 net.shp netgrid.asc --cellsize 1");
}

// Where oldArgs is given, it aims at the same target as args but with another source or option, so
// that old and new content can be told apart.
std::vector<SaveKind> saveKinds() {
  const std::vector<std::string> shapefile = {"out.shp", "out.shx", "out.dbf", "out.cpg"};
  // convert-bmp lists out.bpw although its source plain.ppm has no world file: the old image comes
  // from small.ppm, whose world file was not removed, so the old set may hold a file that the new
  // one lacks. StopEditingShapes has blocks.dbf as an input, not a target, because a save of
  // shapes must leave the attributes alone.
  std::vector<SaveKind> kinds = {
      // Grids: ASCII, binary in memory (same type, narrowed to the exact
      // type, widened), binary disk-based written through.
      command("convert-ascii", {"out.asc"}, {"convert", in + "big.bgd", "out.asc"}, {"convert", in + "small.bgd", "out.asc"}),
      command("convert-binary", {"out.bgd"}, {"convert", in + "big.bgd", "out.bgd", "--type", "float"}, {"convert", in + "small.bgd", "out.bgd"}),
      command("convert-binary-exact", {"out.bgd"}, {"convert", in + "big.bgd", "out.bgd"}, {"convert", in + "small.bgd", "out.bgd"}),
      command("convert-binary-double", {"out.bgd"}, {"convert", in + "big.bgd", "out.bgd", "--type", "double"}, {"convert", in + "small.bgd", "out.bgd"}),
      command("convert-disk", {"out.bgd"}, {"convert", in + "big.bgd", "out.bgd", "--disk", "--type", "float"}, {"convert", in + "small.bgd", "out.bgd"}),
      command("convert-disk-double", {"out.bgd"}, {"convert", in + "holes.bgd", "out.bgd", "--disk", "--type", "double"}, {"convert", in + "small.bgd", "out.bgd"}),
      // Images, alone and with their world files.
      command("convert-bmp", {"out.bmp", "out.bpw"}, {"convert", in + "plain.ppm", "out.bmp"}, {"convert", in + "small.ppm", "out.bmp"}),
      command("convert-gif+world", {"out.gif", "out.gpw"}, {"convert", in + "img.bmp", "out.gif"}, {"convert", in + "small.bmp", "out.gif"}),
      command("convert-ppm+world", {"out.ppm", "out.ppw"}, {"convert", in + "img.bmp", "out.ppm"}, {"convert", in + "small.bmp", "out.ppm"}),
      command("render", {"out.bmp", "out.bpw"}, {"render", in + "big.bgd", "out.bmp"}, {"render", in + "small.bgd", "out.bmp"}),
      // The analysis commands.
      command("polygonize", shapefile, {"polygonize", in + "classes.asc", "out.shp"}, {"polygonize", in + "classes_small.asc", "out.shp"}),
      command("rasterize", {"out.bgd"}, {"rasterize", in + "eberly_net.shp", "out.bgd", "--like", in + "netgrid.asc"}, {"rasterize", in + "eberly_net.shp", "out.bgd", "--like", in + "netgrid.asc", "--value", "1"}),
      command("merge", {"out.bgd"}, {"merge", "out.bgd", in + "big.bgd", in + "holes.bgd"}, {"merge", "out.bgd", in + "small.bgd"}),
      inPlace(command("replace-in-place", {"big.bgd"}, {"replace", "big.bgd", "5", "-1"}, {})),
      command("replace", {"out.bgd"}, {"replace", in + "big.bgd", "5", "-1", "-o", "out.bgd"}, {"convert", in + "small.bgd", "out.bgd"}),
      command("fill", {"out.bgd"}, {"fill", in + "holes.bgd", "out.bgd"}, {"convert", in + "small.bgd", "out.bgd"}),
      command("clip", shapefile, {"clip", "union", in + "blocks.shp", in + "blocks.shp", "out.shp", "--index-a", "0", "--index-b", "1"}, {"clip", "union", in + "blocks.shp", in + "blocks.shp", "out.shp", "--index-b", "5"}),
      command("network-build", shapefile, {"network", "build", in + "eberly_net.shp", "out.shp", "--outlet", "0", "--tolerance", "1"}, {"polygonize", in + "classes_small.asc", "out.shp"}),
      command("d8", {"out.asc"}, {"d8", in + "net.shp", "out.asc", "--cellsize", "0.5"}, {"d8", in + "net.shp", "out.asc", "--cellsize", "5"}),
      ownRegistry(command("register", {"reg.reg"}, {"register", GV_ANALYSIS_LIBRARY},
                          {"register", GV_RASTER_LIBRARY, GV_FEATURE_LIBRARY, GV_TABLE_LIBRARY, GV_PICTURE_LIBRARY})),
      // Object saves.
      objectSave("StopEditingShapes", {"blocks.shp", "blocks.shx"}, &shapefileStopEditingShapes, {"blocks.dbf"}),
      objectSave("SaveAs", {"copy.shp", "copy.shx", "copy.dbf", "copy.cpg"}, &shapefileSaveAs,
                 {"blocks.shp", "blocks.shx", "blocks.dbf"}),
      objectSave("StopEditingTable", {"blocks.dbf"}, &tableStopEditingTable, {"blocks.shp", "blocks.shx"}),
  };
  return kinds;
}

}  // namespace gv::crash

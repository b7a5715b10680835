// The table of subcommands: the one place that lists them.
#include "cli.h"

namespace gv::cli {

// Declared here with external linkage, not in a header, so each definition has to sit in gv::cli
// with exactly this parameter list; a definition in an unnamed namespace would leave the table's
// pointer unresolved at link time. The table's help gives the search order for the registry:
// $GV_REGISTRY first, then the build tree's file, then the one under the home directory.
int runRegister(const Args& args);
// Takes the same kind of LIBRARY list as register and undoes it through each library's own
// DllUnregisterServer, so the library file must still exist when its entries are removed.
int runUnregister(const Args& args);
int runClasses(const Args& args);
int runInfo(const Args& args);
// The work is split between convertGrid and convertImage, which take the same ConvertJob but
// accept different options: --type and --disk for grids, --world-file for images. With --type
// short a cell of 70000 becomes 4464 (70000 - 65536), and -2.7 becomes -2. Without --type, a
// binary output gets the smallest cell type that holds the values exactly, while an ASCII output
// keeps the input's type.
int runConvert(const Args& args);
// The two light angles default together or not at all: --azimuth 200 alone implies elevation 45,
// and --elevation 30 alone implies azimuth 90, but with neither the scheme's initial light stays.
// Changing one default therefore changes what the other option means when used alone.
int runRender(const Args& args);
// The order of the inputs matters: where IN1 holds 5 and IN2 holds 9 the result is 5, and where
// IN1 has no data it is 9. OUT comes first on the command line, unlike in convert, because the
// list of inputs is open-ended.
int runMerge(const Args& args);
// The comparison is made in double precision, so a float cell written as 0.1 holds
// 0.10000000149... and does not equal an OLD of 0.1. Without -o the input grid itself is the
// output.
int runReplace(const Args& args);
// The weight is one over the squared distance. With 10 one cell away and 20 two cells away, the
// filled value is (10 * 1 + 20 * 0.25) / 1.25 = 12. Cells with no connection to data stay no-data.
int runFill(const Args& args);
// The order of A and B matters for difference, and each index picks a single shape, so clipping
// whole files takes one run per pair.
int runClip(const Args& args);
// Area carries the ring direction: a clockwise 10 by 10 square gives 100 and a counter-clockwise
// one -100, so a hole wound the other way subtracts from its outer ring.
int runMeasure(const Args& args);
// T is the total growth of the box, not a margin: 0 0 10 10 with --tolerance 2 searches -1 -1 11
// 11.
int runSelect(const Args& args);
// The limit of 32768 shapes follows from the signed 16-bit cell, whose largest index is 32767.
// With --value all shapes share one number, which must differ from no-data or the burned cells
// could not be told from empty ones.
int runRasterize(const Args& args);
// Regions are split by the exact cell value but labelled by the truncated one, so neighbouring
// regions of 3.2 and 3.7 become two polygons that both carry PolygonID 3.
int runPolygonize(const Args& args);
// One handler covers build, check and info, told apart by the first argument. The tolerance is
// tested on each axis, not as a straight distance: ends 3 apart in x and 4 in y connect with T =
// 4, although they lie 5 apart.
int runNetwork(const Args& args);
// Codes run counter-clockwise from east, so 1 is east, 3 north, 5 west and 7 south, the numbering
// polygonize expects from its --connection grid.
int runD8(const Args& args);

// The table is a function-local static, built on the first call, so it is ready even for a caller
// that runs during static initialization. Each entry lists name, usage, summary, long help and
// handler in that order; the first four are all strings, so swapping two of them still compiles.
// The convert code looks itself up with commandNamed("convert"), so renaming an entry means
// changing such lookups too.
const std::vector<Command>& commands() {
  static const std::vector<Command> table = {
      {"register", "register LIBRARY...", "register the classes of in-process server libraries",
       "Calls DllRegisterServer of each LIBRARY (a path to a .so file). The entries go to the\n"
       "registry in use: $GV_REGISTRY, else bin/gv.registry beside gv in a build tree, else\n"
       "~/.local/share/gv/registry.reg.",
       &runRegister},
      {"unregister", "unregister LIBRARY...", "remove the registry entries of libraries",
       "Calls DllUnregisterServer of each LIBRARY.", &runUnregister},
      {"classes", "classes [--json]", "list the registered classes",
       "Lists every registered class: programmatic identifier, class identifier and library.", &runClasses},
      {"info", "info PATH [--json] [--progress]", "describe a grid, shapefile, table or image file",
       "Opens PATH and prints what it holds. Grids (.asc ASCII, .bgd binary, ESRI grid directories):\n"
       "cell type, file type, columns and rows, cell size, centre of the lower-left cell, no-data\n"
       "value, minimum, maximum, projection and notes. --json prints one JSON object with the keys\n"
       "kind, dataType, fileType, cols, rows, dX, dY, xllCenter, yllCenter, nodata, min, max,\n"
       "projection, notes (numbers in their shortest round-trip form). --progress prints one\n"
       "'PERCENT MESSAGE' line per progress report of the read instead of the bar shown on a terminal.\n"
       "Shapefiles (.shp): shape type, number of shapes, extents and attribute fields; JSON keys kind,\n"
       "shapeType, shapeTypeCode, numShapes, extents (xMin, yMin, zMin, mMin, xMax, yMax, zMax, mMax)\n"
       "and fields (name, type, width, precision).\n"
       "Images (.bmp, .gif, .ppm): width, height, image type, the georeference of the world file beside\n"
       "it (or the defaults) and the transparency colour; JSON keys kind (\"image\"), width, height,\n"
       "imageType, dX, dY, xllCenter, yllCenter, transparencyColor (an OLE_COLOR, red in the low byte),\n"
       "useTransparencyColor.",
       &runInfo},
      {"convert", "convert IN OUT [--type short|long|float|double] [--disk] [--world-file] [--progress]",
       "convert a grid or an image to another format or cell type",
       "Reads the grid IN and writes it to OUT, the format chosen by OUT's extension (.asc ASCII,\n"
       ".bgd binary). --type writes cells of another type (float takes the nearest value; long and\n"
       "short truncate toward zero, short keeping the low 16 bits). --disk opens a binary IN\n"
       "disk-based and creates a binary OUT disk-based, so grids larger than memory convert in\n"
       "bounded memory (an ASCII grid is always held in memory, so an ASCII OUT is not bounded;\n"
       "with --type, disk-based cells are written one by one, which is slow for large grids).\n"
       "--progress prints one 'PERCENT MESSAGE' line per progress report instead of the bar shown\n"
       "on a terminal.\n"
       "An image IN (.bmp, .gif, .ppm) converts to any of the three; OUT's world file is written\n"
       "when IN had one (the georeference carried over), or always with --world-file.",
       &runConvert},
      {"render",
       "render DEM OUT [--preset NAME|0..7] [--coloring hillshade|gradient|random] "
       "[--model linear|log|exponential] [--azimuth DEG] [--elevation DEG] [--ambient X] [--light X] "
       "[--nodata-color RRGGBB] [--no-world-file] [--progress]",
       "colour and hillshade a grid into an image",
       "Opens the grid DEM, fills a colour scheme from its minimum and maximum with a preset\n"
       "(default summermountains; 0 to 7 or a name, with or without 'gv', any case: fallleaves,\n"
       "summermountains, desert, glaciers, meadow, valleyfires, deadsea, highway1), renders it\n"
       "one pixel per cell and saves OUT by its extension (.bmp, .gif, .ppm) with a world file\n"
       "beside it (.bpw, .gpw, .ppw) unless --no-world-file is given. --coloring and --model\n"
       "apply to every break (default hillshade, linear). --azimuth and --elevation (degrees,\n"
       "whole degrees are used) set the light; when only one is given the other is the scheme's\n"
       "(azimuth 90, elevation 45); with neither the scheme's initial light is used. --ambient and\n"
       "--light are the ambient and direct light intensities (0 to 1, default 0.7). --nodata-color\n"
       "colours cells without data or outside every break (six hex digits, optional '#', default\n"
       "000000). --progress prints one 'PERCENT MESSAGE' line per progress report instead of the\n"
       "bar shown on a terminal.",
       &runRender},
      {"select", "select FILE.shp XMIN YMIN XMAX YMAX [--tolerance T] [--inclusion]",
       "list the shapes of a shapefile that meet a box",
       "Prints the index of every shape of FILE.shp that meets the box XMIN YMIN XMAX YMAX, one per\n"
       "line in increasing order (nothing when none does). --tolerance T grows the box by T/2 on each\n"
       "side; a box that is a single point selects the polygons that hold it. --inclusion selects only\n"
       "shapes whose bounding box lies inside the box.",
       &runSelect},
      {"rasterize",
       "rasterize IN.shp OUT_GRID (--like GRID | --cols C --rows R --cellsize S --xll X --yll Y) "
       "[--value V] [--nodata N]",
       "burn the outlines of shapes into a 16-bit grid",
       "Burns every shape of IN.shp into a new grid of 16-bit cells and saves it by OUT_GRID's\n"
       "extension (.asc ASCII, .bgd binary). The grid takes the columns, rows, cell size, lower-left\n"
       "cell centre and no-data value of GRID (--like), or --cols, --rows, --cellsize, --xll and\n"
       "--yll (the centre of the lower-left cell) with no-data -9999. --nodata N sets the no-data\n"
       "value. The vertices of a shape are joined by 8-connected lines in point order and polygons\n"
       "are closed back to their first vertex; points burn nothing. Each crossed cell takes the\n"
       "shape's index (0, 1, ...; at most 32768 shapes), or V with --value (which must differ from\n"
       "the no-data value).",
       &runRasterize},
      {"merge", "merge OUT IN1 IN2... [--progress]", "mosaic grids of one cell size into one grid",
       "Merges the grids IN1, IN2, ... (equal dX and dY) into OUT, written by its extension (.asc,\n"
       ".bgd). Where grids overlap the one listed first wins, except where it holds no data. The\n"
       "cell type is the widest of the inputs'. Binary inputs are read disk-based.",
       &runMerge},
      {"replace", "replace GRID OLD NEW [-o|--output OUT] [--progress]", "replace one cell value by another",
       "Puts NEW into every cell of GRID whose value equals OLD exactly (as a double) and writes\n"
       "OUT, or GRID itself when -o is not given (the file is its old content or the new one).",
       &runReplace},
      {"fill", "fill GRID OUT [--progress]", "fill no-data cells from their neighbours",
       "Gives every no-data cell of GRID the inverse-distance-squared weighted mean of the nearest\n"
       "cell with data along each of its eight rays (axes and diagonals), repeating until every\n"
       "cell connected to data is filled, and writes OUT.",
       &runFill},
      {"clip", "clip union|intersection|difference|xor A.shp B.shp OUT.shp [--index-a N] [--index-b N] [--progress]",
       "clip two polygons into a new shapefile",
       "Clips shape N of A (default 0) with shape N of B (default 0) and writes the resulting\n"
       "polygon as the one shape of OUT.shp (with .shx and .dbf, field ID = 0).",
       &runClip},
      {"measure", "measure FILE.shp [--json]", "length, perimeter and area of every shape",
       "Prints one line per shape: index, length (polylines), perimeter and area (polygons; the\n"
       "area is signed: clockwise rings count positive), '-' where a measure does not apply. --json\n"
       "prints a list of objects with the keys index, length, perimeter, area (null where a\n"
       "measure does not apply or the record is a null shape).",
       &runMeasure},
      {"polygonize", "polygonize GRID OUT.shp [--connection D8GRID] [--progress]",
       "turn the regions of a class grid into polygons",
       "Opens the class grid GRID and writes one polygon per connected region of equal value of 0\n"
       "or more to the shapefile OUT.shp, with the region's value (truncated to a whole number) in\n"
       "the field PolygonID. Where two cells of one value touch only at a corner, the flow\n"
       "directions of D8GRID (codes 1 to 8 counter-clockwise from east) decide whether they are\n"
       "joined; without it such a corner is refused with error 1004. The grid's no-data value must\n"
       "be negative. --progress prints one 'PERCENT MESSAGE' line per progress report instead of\n"
       "the bar shown on a terminal.",
       &runPolygonize},
      {"network",
       "network build IN.shp OUT.shp --outlet INDEX [--final-point first|last] [--tolerance T] "
       "[--ambiguity first|straight|longest] [--json] | network check NET.shp | network info NET.shp "
       "[--json]",
       "build, check or describe a stream network",
       "build: connects the polyline segments of IN.shp whose ends lie within T of each other on\n"
       "both axes (default 0), drains them to the outlet segment INDEX (its first or last point,\n"
       "default first, is the outlet point) by the shortest flow distance, and saves OUT.shp with\n"
       "every segment downstream end first and the fields NET_ID and NET_DID before IN's fields.\n"
       "Prints the network size and the network indices of the segments that had two equally\n"
       "distant parents; --json prints {\"size\", \"ambiguous\"}. --ambiguity chooses among such\n"
       "parents: first (default) the first found, straight the one that continues the segment's\n"
       "flow most straightly, longest the longest one (its downstream end nearest the outlet).\n"
       "check: opens NET.shp as a network and verifies it (fields, parents, no loop); exit 1 with\n"
       "the error line when it fails. info: network size, total length, the longest distance to\n"
       "the outlet of a segment's upstream end and the number of headwater segments; --json keys\n"
       "size, totalLength, maxDistance, headwaters.",
       &runNetwork},
      {"d8", "d8 NET.shp OUT_GRID [--cellsize C | --like GRID]",
       "burn a stream network into a grid of D8 flow directions",
       "Opens NET.shp as a network and writes OUT_GRID (format by extension) with, in every cell\n"
       "a segment crosses, the D8 code (1 to 8 counter-clockwise from east) of the cell its water\n"
       "flows to, and -1 elsewhere. The grid covers the network's extents with square cells of C\n"
       "(default 30), or takes the cells of GRID with --like.",
       &runD8},
  };
  // Returned by reference to storage that lasts until program exit, so callers may keep a
  // reference or pointer to an entry.
  return table;
}

}  // namespace gv::cli

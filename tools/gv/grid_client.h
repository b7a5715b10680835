// What the grid subcommands share: making a gvGrid by its programmatic
// identifier, turning an object's recorded failure into the error line, and
// the names of cell types and grid formats on the command line.
#pragma once

#include <string>

#include "cli.h"
#include "gv/platform/com.h"
#include "gv/typelib/error_codes.h"
#include "gv/typelib/gvraster.h"

namespace gv::cli {

// A new gvGrid; null after printing why when the class cannot be created
// (not registered, library missing).
gv::platform::ComPtr<IgvGrid> newGrid();

// "gv: error CODE: MESSAGE" with the grid's LastErrorCode and its text for
// it (failFromObject); returns kExitFailure.
int failFrom(IgvGrid* grid);
// The codes the grid subcommands find themselves (a file that is not
// there), for failWithTableCode (cli.h).
using gv::typelib::kCouldntOpenFile;
using gv::typelib::kUnsupportedFileExtension;

// "short", "long", "float", "double"; "unknown" for anything else.
const char* dataTypeName(gvDataType type);
bool dataTypeFromName(const std::string& name, gvDataType& type);

// The grid format a path stands for, by the engine's one rule
// (gv/raster/grid_format.h): "ascii", "binary", "sdts", "esri", or "" for a
// name that is no grid.
std::string gridFormatOfName(const std::string& path);

bool pathExists(const std::string& path);

// The smallest cell type (short, long, float, double) that holds every cell
// and the no-data value of grid exactly: whole numbers in the short or long
// range, and decimals whose shortest text reads back the same from the
// nearest float. Never wider than current, the grid's own type.
gvDataType smallestExactType(IgvGrid* grid, gvDataType current);

class Reporter;

// The grid at path opened (in memory, or disk-based when inRam is false),
// reporting to reporter; null after printing the error line (checkInput's,
// or failOpen's).
gv::platform::ComPtr<IgvGrid> openGridOrFail(const std::string& path, Reporter& reporter, bool inRam = true);
// The same, in memory, in the smallest cell type that holds every value
// (IgvGridExact; Open where a grid has no such companion): for a client
// that reads values and whose results do not depend on the cell type.
gv::platform::ComPtr<IgvGrid> openGridExactOrFail(const std::string& path, Reporter& reporter);

// "gv: error CODE: MESSAGE" for a failed Open of path, with one line of
// detail where the table's text alone would mislead, and 12 "is a
// directory" for a directory that is no ESRI grid.
int failOpen(IgvGrid* grid, const std::string& path);

}  // namespace gv::cli

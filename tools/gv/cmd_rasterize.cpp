// gv rasterize IN.shp OUT_GRID (--like GRID | --cols C --rows R --cellsize S
// --xll X --yll Y) [--value V] [--nodata N]: burns the shapes' outlines into
// a new 16-bit grid with ShapefileToGrid and saves it by OUT_GRID's
// extension. Each cell a shape crosses takes the shape's index, or V.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "cli.h"
#include "object_client.h"
#include "grid_client.h"
#include "shapefile_client.h"
#include "number_options.h"
#include "gv/typelib/error_codes.h"
#include "gv/typelib/gvanalysis.h"

namespace gv::cli {
namespace {

using gv::platform::Bstr;
using gv::platform::ComPtr;

bool wholeFromText(const std::string& text, long low, long high, long& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtol(text.c_str(), &end, 10);
  return end && *end == '\0' && errno == 0 && out >= low && out <= high;
}

}  // namespace

int runRasterize(const Args& args) {
  const Command& self = commandNamed("rasterize");
  Args rest = args;
  std::string value;
  bool missing = false;

  std::string like;
  const bool likeGiven = takeOption(rest, "--like", like, missing);
  if (missing) return usage(self, "--like needs a grid");

  struct Number {
    bool given = false;
    double number = 0;
  } cols, rows, cellsize, xll, yll, nodata;
  const std::string problem = takeNumberOptions(
      rest, {{"--cols", &cols.given, &cols.number}, {"--rows", &rows.given, &rows.number},
             {"--cellsize", &cellsize.given, &cellsize.number}, {"--xll", &xll.given, &xll.number},
             {"--yll", &yll.given, &yll.number}, {"--nodata", &nodata.given, &nodata.number}});
  if (!problem.empty()) return usage(self, problem);
  long singleValue = 1;
  const bool valueGiven = takeOption(rest, "--value", value, missing);
  if (missing) return usage(self, "--value needs a value");
  if (valueGiven && !wholeFromText(value, SHRT_MIN, SHRT_MAX, singleValue))
    return usage(self, "--value needs a whole number from -32768 to 32767, not '" + value + "'");
  for (const std::string& arg : rest)
    if (arg.rfind("--", 0) == 0) return usage(self, "unknown option " + arg);
  if (rest.size() != 2) return usage(self, rest.size() < 2 ? "expected IN.shp and OUT_GRID" : "too many arguments");

  const bool anyGeometry = cols.given || rows.given || cellsize.given || xll.given || yll.given;
  const bool allGeometry = cols.given && rows.given && cellsize.given && xll.given && yll.given;
  if (likeGiven == anyGeometry || (!likeGiven && !allGeometry))
    return usage(self, "give either --like GRID or all of --cols, --rows, --cellsize, --xll and --yll");
  const std::string& inPath = rest[0];
  const std::string& outPath = rest[1];
  if (inPath.empty() || outPath.empty()) return usage(self, "IN.shp and OUT_GRID must not be empty");
  if (gridFormatOfName(outPath) != "ascii" && gridFormatOfName(outPath) != "binary")
    return failWithTableCode(kUnsupportedFileExtension);

  Reporter reporter(false);
  ComPtr<IgvHeader> header;
  if (likeGiven) {
    ComPtr<IgvGrid> model = openGridOrFail(like, reporter);
    if (!model) return kExitFailure;
    model->get_Header(header.put());
    if (!header) return failFrom(model.get());
  } else {
    // A count beyond what a LONG holds would not survive the conversion.
    const auto wholeCount = [](double n) {
      return n == std::floor(n) && n >= 1 && n <= std::numeric_limits<LONG>::max();
    };
    if (!wholeCount(cols.number) || !wholeCount(rows.number))
      return usage(self, "--cols and --rows need whole numbers of 1 or more");
    if (cellsize.number <= 0) return usage(self, "--cellsize needs a number greater than 0");
    header = createOrFail<IgvHeader>("Gvraster.gvHeader", "libgvraster.so");
    if (!header) return kExitFailure;
    header->put_NumberCols(static_cast<LONG>(cols.number));
    header->put_NumberRows(static_cast<LONG>(rows.number));
    header->put_dX(cellsize.number);
    header->put_dY(cellsize.number);
    header->put_XllCenter(xll.number);
    header->put_YllCenter(yll.number);
    VARIANT cell;
    VariantInit(&cell);
    cell.vt = VT_I2;
    cell.iVal = -9999;
    header->put_NodataValue(cell);
  }
  if (nodata.given) {
    if (nodata.number != std::floor(nodata.number) || nodata.number < SHRT_MIN || nodata.number > SHRT_MAX)
      return usage(self, "--nodata needs a whole number from -32768 to 32767");
    VARIANT cell;
    VariantInit(&cell);
    cell.vt = VT_I2;
    cell.iVal = static_cast<SHORT>(nodata.number);
    header->put_NodataValue(cell);
  }

  if (checkInput(inPath) != kExitOk) return kExitFailure;
  ComPtr<IgvShapefile> shapes = newShapefile();
  if (!shapes) return kExitFailure;
  Bstr inName(inPath);
  VARIANT_BOOL ok = 0;
  shapes->Open(inName.get(), &reporter, &ok);
  if (!ok) return failFromObject(shapes.get(), "opening the shapefile");

  ComPtr<IgvConversion> conversion = createOrFail<IgvConversion>("Gvanalysis.gvConversion", "libgvanalysis.so");
  if (!conversion) return kExitFailure;
  conversion->put_GlobalCallback(&reporter);
  ComPtr<IgvGrid> grid;
  conversion->ShapefileToGrid(shapes.get(), 0, header.get(), 30.0, valueGiven ? 0 : -1,
                              static_cast<SHORT>(singleValue), grid.put());
  LONG code = 0;
  conversion->get_LastErrorCode(&code);
  conversion->put_GlobalCallback(nullptr);
  if (!grid || code != 0) {
    if (code == 0) return failPlain("ShapefileToGrid failed without an error code");
    return failWithObjectText(conversion.get(), code);
  }
  Bstr outName(outPath);
  grid->Save(outName.get(), gvUseExtension, &reporter, &ok);
  if (!ok) return failFrom(grid.get());
  return kExitOk;
}

}  // namespace gv::cli

// gv rasterize IN.shp OUT_GRID (--like GRID | --cols C --rows R --cellsize S
// --xll X --yll Y) [--value V] [--nodata N]: burns the shapes' outlines into
// a new 16-bit grid with ShapefileToGrid and saves it by OUT_GRID's
// extension. Each cell a shape crosses takes the shape's index, or V.
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "argument_checks.h"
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

}  // namespace

int runRasterize(const Args& args) {
  const Command& self = commandNamed("rasterize");
  Args rest = args;
  std::string like, value, nodataText;
  bool likeGiven = false, valueGiven = false, nodataGiven = false;
  std::string problem = takeValueOption(rest, "--like", like, likeGiven);
  // Each number travels with a flag that tells whether it was given, because 0 is a valid --xll or
  // --yll and cannot stand for "absent".
  struct Number {
    bool given = false;
    double number = 0;
  } cols, rows, cellsize, xll, yll;
  if (problem.empty())
    problem = takeNumberOptions(
        rest, {{"--cols", &cols.given, &cols.number}, {"--rows", &rows.given, &rows.number},
               {"--cellsize", &cellsize.given, &cellsize.number}, {"--xll", &xll.given, &xll.number},
               {"--yll", &yll.given, &yll.number}});
  if (problem.empty()) problem = takeValueOption(rest, "--value", value, valueGiven);
  long singleValue = 1;
  // The range is that of a 16-bit cell, so the cast to SHORT in the ShapefileToGrid call cannot
  // change the value.
  if (problem.empty() && valueGiven && !wholeFromText(value, SHRT_MIN, SHRT_MAX, singleValue))
    problem = "--value needs a whole number from -32768 to 32767, not '" + value + "'";
  if (problem.empty()) problem = takeValueOption(rest, "--nodata", nodataText, nodataGiven);
  // Any number text of a whole value ("-9999.0" too), as the cells' type
  // holds it.
  double nodata = 0;
  // 1.5 fails the comparison with its floor and 40000 fails the range. A NaN fails too, since it
  // is unequal to its own floor.
  if (problem.empty() && nodataGiven &&
      (!numberFromText(nodataText, nodata) || nodata != std::floor(nodata) || nodata < SHRT_MIN || nodata > SHRT_MAX))
    problem = "--nodata needs a whole number from -32768 to 32767, not '" + nodataText + "'";
  if (problem.empty()) problem = onlyArguments(rest, 2, "expected IN.shp and OUT_GRID");
  if (!problem.empty()) return usage(self, problem);

  const bool anyGeometry = cols.given || rows.given || cellsize.given || xll.given || yll.given;
  const bool allGeometry = cols.given && rows.given && cellsize.given && xll.given && yll.given;
  // The first comparison refuses both sources together (true and true) and neither of them (false
  // and false). The second refuses an incomplete set: --cols alone passes the first test, as false
  // differs from true, but is stopped here because the other four are missing.
  if (likeGiven == anyGeometry || (!likeGiven && !allGeometry))
    return usage(self, "give either --like GRID or all of --cols, --rows, --cellsize, --xll and --yll");
  if (std::string empty = noneEmpty(rest, "IN.shp and OUT_GRID"); !empty.empty()) return usage(self, empty);
  const std::string& inPath = rest[0];
  const std::string& outPath = rest[1];
  // The output name is tested before any file is opened, so a wrong extension costs no work.
  if (gridFormatOfName(outPath) != "ascii" && gridFormatOfName(outPath) != "binary")
    return failWithTableCode(kUnsupportedFileExtension);

  Reporter reporter(false);
  ComPtr<IgvHeader> header;
  if (likeGiven) {
    ComPtr<IgvGrid> model = openGridOrFail(like, reporter);
    if (!model) return kExitFailure;
    // The header has its own reference and outlives model, which is released at the end of this
    // block.
    model->get_Header(header.put());
    if (!header) return failFrom(model.get());
  } else {
    // A count beyond what a LONG holds would not survive the conversion.
    const auto wholeCount = [](double n) {
      // 2.5 fails the floor test, 0 fails the lower bound, and a NaN fails the first comparison.
      return n == std::floor(n) && n >= 1 && n <= std::numeric_limits<LONG>::max();
    };
    if (!wholeCount(cols.number) || !wholeCount(rows.number))
      return usage(self, "--cols and --rows need whole numbers of 1 or more");
    if (cellsize.number <= 0) return usage(self, "--cellsize needs a number greater than 0");
    header = createOrFail<IgvHeader>("Gvraster.gvHeader", "libgvraster.so");
    if (!header) return kExitFailure;
    header->put_NumberCols(static_cast<LONG>(cols.number));
    header->put_NumberRows(static_cast<LONG>(rows.number));
    // One size goes to both directions, so the cells are square.
    header->put_dX(cellsize.number);
    header->put_dY(cellsize.number);
    // --xll and --yll are passed on as the centre of the lower left cell, not as its corner.
    header->put_XllCenter(xll.number);
    header->put_YllCenter(yll.number);
    // The no-data value travels as a VARIANT of 16-bit type, matching the cells. -9999 is the
    // default for a grid described by numbers; --like keeps the model's value instead.
    VARIANT cell;
    VariantInit(&cell);
    cell.vt = VT_I2;
    cell.iVal = -9999;
    header->put_NodataValue(cell);
  }
  // This comes after both branches, so --nodata overrides the model's value as well as the
  // default. The cast is exact because the option was limited to whole numbers in the range of a
  // SHORT.
  if (nodataGiven) {
    VARIANT cell;
    VariantInit(&cell);
    cell.vt = VT_I2;
    cell.iVal = static_cast<SHORT>(nodata);
    header->put_NodataValue(cell);
  }

  if (checkInput(inPath) != kExitOk) return kExitFailure;
  ComPtr<IgvShapefile> shapes = openShapefile(inPath, reporter);
  if (!shapes) return kExitFailure;

  ComPtr<IgvConversion> conversion = createOrFail<IgvConversion>("Gvanalysis.gvConversion", "libgvanalysis.so");
  if (!conversion) return kExitFailure;
  // The conversion takes its callback as a property, not as an argument of the call. It is set
  // back to null right after the work, so that the object does not keep a pointer to this
  // function's local reporter.
  conversion->put_GlobalCallback(&reporter);
  ComPtr<IgvGrid> grid;
  // With --value the selector is 0 and singleValue is burnt into the cells. Without it the
  // selector is -1, each cell takes the shape's index, and singleValue's default of 1 is just a
  // filler.
  conversion->ShapefileToGrid(shapes.get(), 0, header.get(), 30.0, valueGiven ? 0 : -1,
                              static_cast<SHORT>(singleValue), grid.put());
  LONG code = 0;
  conversion->get_LastErrorCode(&code);
  conversion->put_GlobalCallback(nullptr);
  // A recorded code counts as failure even when a grid came back, and such a grid is not saved. A
  // null grid without a code gets a message of its own, since there is no error text to look up.
  if (!grid || code != 0) {
    if (code == 0) return failPlain("ShapefileToGrid failed without an error code");
    return failWithObjectText(conversion.get(), code);
  }
  Bstr outName(outPath);
  VARIANT_BOOL ok = 0;
  grid->Save(outName.get(), gvUseExtension, &reporter, &ok);
  if (!ok) return failFrom(grid.get());
  return kExitOk;
}

}  // namespace gv::cli

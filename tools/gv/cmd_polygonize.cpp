// gv polygonize GRID OUT.shp [--connection D8GRID] [--progress]: one polygon
// per connected region of a class grid, with GridToShapefile, saved as a
// shapefile (OUT.shp, .shx and .dbf replaced together).
#include <string>

#include "argument_checks.h"
#include "cli.h"
#include "object_client.h"
#include "grid_client.h"
#include "shapefile_replace.h"
#include "gv/typelib/error_codes.h"
#include "gv/typelib/gvanalysis.h"

namespace gv::cli {

using gv::platform::ComPtr;

int runPolygonize(const Args& args) {
  const Command& self = commandNamed("polygonize");
  Args rest = args;
  const bool progressLines = takeFlag(rest, "--progress");
  std::string connectionPath;
  bool connectionGiven = false;
  std::string problem = takeValueOption(rest, "--connection", connectionPath, connectionGiven);
  if (problem.empty()) problem = onlyArguments(rest, 2, "expected GRID and OUT.shp");
  if (problem.empty()) problem = noneEmpty(rest, "GRID and OUT.shp");
  if (!problem.empty()) return usage(self, problem);
  const std::string& gridPath = rest[0];
  const std::string& outPath = rest[1];
  if (outPath.size() < 4 || outPath.compare(outPath.size() - 4, 4, ".shp") != 0)
    return failWithTableCode(gv::typelib::kInvalidFileExtension);

  Reporter reporter(progressLines);
  // Classes and connection codes are read as values: a grid of whole
  // numbers is held as shorts, not as the doubles an ASCII grid opens as.
  ComPtr<IgvGrid> grid = openGridExactOrFail(gridPath, reporter);
  if (!grid) return kExitFailure;
  ComPtr<IgvGrid> connection;
  if (connectionGiven && !(connection = openGridExactOrFail(connectionPath, reporter))) return kExitFailure;

  ComPtr<IgvConversion> conversion =
      createOrFail<IgvConversion>("Gvanalysis.gvConversion", "libgvanalysis.so, libgvfeature.so and libgvtable.so");
  if (!conversion) return kExitFailure;
  ComPtr<IgvShapefile> shapes;
  conversion->GridToShapefile(grid.get(), connection.get(), &reporter, shapes.put());
  reporter.finishBar();
  if (!shapes) return failFromObject(conversion.get(), "GridToShapefile");

  return saveShapefileOver(shapes.get(), outPath, reporter);
}

}  // namespace gv::cli

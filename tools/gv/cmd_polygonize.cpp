// gv polygonize GRID OUT.shp [--connection D8GRID] [--progress]: one polygon
// per connected region of a class grid, with GridToShapefile, saved as a
// shapefile (OUT.shp, .shx and .dbf replaced together).
#include <string>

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
  bool missing = false;
  const bool connectionGiven = takeOption(rest, "--connection", connectionPath, missing);
  if (missing) return usage(self, "--connection needs a grid");
  for (const std::string& arg : rest)
    if (arg.rfind("--", 0) == 0) return usage(self, "unknown option " + arg);
  if (rest.size() != 2) return usage(self, rest.size() < 2 ? "expected GRID and OUT.shp" : "too many arguments");
  const std::string& gridPath = rest[0];
  const std::string& outPath = rest[1];
  if (gridPath.empty() || outPath.empty()) return usage(self, "GRID and OUT.shp must not be empty");
  if (outPath.size() < 4 || outPath.compare(outPath.size() - 4, 4, ".shp") != 0)
    return failWithTableCode(gv::typelib::kInvalidFileExtension);

  Reporter reporter(progressLines);
  ComPtr<IgvGrid> grid = openGridOrFail(gridPath, reporter);
  if (!grid) return kExitFailure;
  ComPtr<IgvGrid> connection;
  if (connectionGiven && !(connection = openGridOrFail(connectionPath, reporter))) return kExitFailure;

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

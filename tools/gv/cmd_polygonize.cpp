// gv polygonize GRID OUT.shp [--connection D8GRID] [--progress]: one polygon
// per connected region of a class grid, with GridToShapefile, saved as a
// shapefile (OUT.shp, .shx and .dbf replaced together).
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "cli.h"
#include "object_client.h"
#include "grid_client.h"
#include "gv/typelib/error_codes.h"
#include "gv/platform/file_io.h"
#include "gv/typelib/gvanalysis.h"

namespace gv::cli {
namespace {

using gv::platform::Bstr;
using gv::platform::ComPtr;

// The grid at path, opened; null after printing why.
ComPtr<IgvGrid> openGrid(const std::string& path, IgvCallback* reporter) {
  if (!pathExists(path)) {
    failWithTableCode(kCouldntOpenFile);
    return nullptr;
  }
  ComPtr<IgvGrid> grid = newGrid();
  if (!grid) return nullptr;
  Bstr name(path);
  VARIANT_BOOL ok = 0;
  grid->Open(name.get(), gvUnknown, -1, gvUseExtension, reporter, &ok);
  if (!ok) {
    failOpen(grid.get(), path);
    return nullptr;
  }
  return grid;
}

// A scratch directory beside the output (same file system, so its files
// can be renamed over the targets), removed with what is left in it.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& besides) {
    std::string pattern = gv::platform::directoryOf(besides) + "/.gv-polygonize-XXXXXX";
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~ScratchDir() {
    if (path_.empty()) return;
    if (DIR* dir = opendir(path_.c_str())) {
      while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") unlink((path_ + "/" + name).c_str());
      }
      closedir(dir);
    }
    rmdir(path_.c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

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
  ComPtr<IgvGrid> grid = openGrid(gridPath, &reporter);
  if (!grid) return kExitFailure;
  ComPtr<IgvGrid> connection;
  if (connectionGiven && !(connection = openGrid(connectionPath, &reporter))) return kExitFailure;

  ComPtr<IgvConversion> conversion;
  if (FAILED(gv::platform::createInstance("Gvanalysis.gvConversion", conversion)) || !conversion)
    return failPlain("cannot create Gvanalysis.gvConversion; register the gv libraries with `gv register`");
  ComPtr<IgvShapefile> shapes;
  conversion->GridToShapefile(grid.get(), connection.get(), &reporter, shapes.put());
  reporter.finishBar();
  if (!shapes) return failFromObject(conversion.get(), "GridToShapefile");

  // The shapefile refuses to save over existing files: it is saved complete
  // in a scratch directory beside OUT, and each of its files is then renamed
  // over its target, so each target is its old content or the new one.
  ScratchDir scratch(outPath);
  if (scratch.path().empty())
    return fail(gv::typelib::kCouldntCreateFile, std::string(gv::typelib::errorText(gv::typelib::kCouldntCreateFile)));
  const std::string scratchStem = scratch.path() + "/out";
  Bstr scratchName(scratchStem + ".shp");
  VARIANT_BOOL ok = 0;
  shapes->SaveAs(scratchName.get(), &reporter, &ok);
  reporter.finishBar();
  if (!ok) return failFromObject(shapes.get(), "saving the shapefile");
  shapes->Close(&ok);
  const std::string outStem = outPath.substr(0, outPath.size() - 4);
  for (const char* ext : {".shp", ".shx", ".dbf"})
    if (std::rename((scratchStem + ext).c_str(), (outStem + ext).c_str()) != 0)
      return fail(gv::typelib::kCouldntCreateFile,
                  std::string(gv::typelib::errorText(gv::typelib::kCouldntCreateFile)) + ": " + outStem + ext);
  const int dir = open(gv::platform::directoryOf(outPath).c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return kExitOk;
}

}  // namespace gv::cli

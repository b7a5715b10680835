/*
 * Saves a shapefile under a scratch name and then puts the resulting sibling files in place of the
 * target's. saveShapefileOver does the saving and hands the written path to replaceShapefileFiles,
 * which also serves callers whose files are already written. A failed save returns before any
 * target is named for replacement.
 */
#include "shapefile_replace.h"

#include <unistd.h>

#include <vector>

#include "cli.h"
#include "object_client.h"
#include "gv/platform/bstr.h"
#include "gv/platform/replacing_files.h"
#include "gv/platform/scratch_directory.h"
#include "gv/typelib/error_codes.h"

namespace gv::cli {
namespace {

// Gives the stem the other extensions are added to: "d/roads.shp" becomes "d/roads".
std::string withoutShp(const std::string& path) {
  const bool shp = path.size() >= 4 && path.compare(path.size() - 4, 4, ".shp") == 0;
  return shp ? path.substr(0, path.size() - 4) : path;
}

}  // namespace

int replaceShapefileFiles(const std::string& writtenShp, const std::string& outShp) {
  const std::string from = withoutShp(writtenShp), to = withoutShp(outShp);
  std::vector<gv::platform::FileReplacement> set;
  for (const char* ext : {".shp", ".shx", ".dbf", ".cpg"})
    // A table's code page file is there only when the table has one.
    if (std::string(ext) != ".cpg" || ::access((from + ext).c_str(), F_OK) == 0) set.push_back({from + ext, to + ext});
  if (gv::platform::replaceTogether(set)) return kExitOk;
  return failWithTableCode(gv::typelib::kCouldntCreateFile, outShp);
}

int saveShapefileOver(IgvShapefile* shapes, const std::string& outShp, Reporter& reporter) {
  // Must stay a local of this function: its destructor runs only after replaceShapefileFiles has
  // returned its result.
  gv::platform::ScratchDirectory scratch(outShp);
  if (scratch.path().empty())
    return failWithTableCode(gv::typelib::kCouldntCreateFile);
  const std::string written = scratch.file("out.shp");
  gv::platform::Bstr name(written);
  VARIANT_BOOL ok = 0;
  shapes->SaveAs(name.get(), &reporter, &ok);
  reporter.finishBar();
  if (!ok) return failFromObject(shapes, "saving the shapefile");
  return replaceShapefileFiles(written, outShp);
}

}  // namespace gv::cli
